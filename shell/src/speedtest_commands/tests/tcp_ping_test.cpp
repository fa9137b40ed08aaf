#include "common/util/os_error.hpp"
#include "shell/src/speedtest_commands/speedtest_commands.hpp"
#include "shell/src/speedtest_commands/tests/run_task.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace zuvo::speedtest {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using testing::run_task;

// A listening socket on a loopback address that never accepts: the kernel
// completes handshakes into the backlog on its own.
struct Listener {
    explicit Listener(const tcp::endpoint& where, int backlog = 16) : acceptor(io) {
        acceptor.open(where.protocol());
        acceptor.bind(where);
        acceptor.listen(backlog);
    }
    std::uint16_t port() const { return acceptor.local_endpoint().port(); }

    asio::io_context io;
    tcp::acceptor acceptor;
};

// A port that was just free: bound once, then released.
std::uint16_t closed_port(const asio::ip::address& address) {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(address, 0));
    return acceptor.local_endpoint().port();
}

const auto loopback_v4 = asio::ip::address_v4::loopback();
const auto loopback_v6 = asio::ip::address_v6::loopback();

shell::CommandResult ping(std::string host, std::uint16_t port, std::uint32_t timeout_ms) {
    return run_task(tcp_ping(std::move(host), port, timeout_ms));
}

void expect_small_number(const shell::CommandResult& answer) {
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_LT(std::stoul(answer->text), 1000u) << answer->text;
    EXPECT_EQ(answer->text.find_first_not_of("0123456789"), std::string::npos) << answer->text;
}

struct LoopbackCase {
    std::string host;
    asio::ip::address listen_on;
};

class TcpPingLoopback : public ::testing::TestWithParam<LoopbackCase> {};

TEST_P(TcpPingLoopback, ListeningPortAnswersWholeMilliseconds) {
    Listener listener(tcp::endpoint(GetParam().listen_on, 0));
    expect_small_number(ping(GetParam().host, listener.port(), 5000));
}

TEST_P(TcpPingLoopback, ClosedPortAnswersTheSystemsRefusal) {
    const auto port = closed_port(GetParam().listen_on);
    EXPECT_EQ(ping(GetParam().host, port, 5000),
              std::unexpected("Connection failed: " + os_error_text(ECONNREFUSED)));
}

// "[::1]" is a literal; "::1" is no literal and reaches the same address through the
// resolver, split at its last colon.
INSTANTIATE_TEST_SUITE_P(Hosts, TcpPingLoopback,
                         ::testing::Values(LoopbackCase{"127.0.0.1", loopback_v4},
                                           LoopbackCase{"[::1]", loopback_v6},
                                           LoopbackCase{"::1", loopback_v6}));

// A full backlog makes the kernel drop further connection requests silently, as a
// filtered host does.
struct SilentHost {
    SilentHost() : listener(tcp::endpoint(loopback_v4, 0), 0) {
        for (int i = 0; i < 4; ++i) {
            auto& socket = fillers.emplace_back(listener.io);
            socket.open(tcp::v4());
            socket.non_blocking(true);
            // Asio's own connect would wait; these only need to be under way.
            const tcp::endpoint target(loopback_v4, listener.port());
            (void)::connect(socket.native_handle(), target.data(), target.size());
        }
    }
    Listener listener;
    std::vector<tcp::socket> fillers;
};

TEST(TcpPing, SilentHostTimesOutAfterTheTimeout) {
    SilentHost host;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ping("127.0.0.1", host.listener.port(), 200),
              std::unexpected(std::string("Connection timed out")));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(200));
}

TEST(TcpPing, ZeroTimeoutStillStartsTheAttempt) {
    SilentHost host;
    EXPECT_EQ(ping("127.0.0.1", host.listener.port(), 0),
              std::unexpected(std::string("Connection timed out")));
}

TEST(TcpPing, ZeroTimeoutAgainstAListenerAnswersOrTimesOut) {
    // Loopback may finish the handshake at once; then the finished attempt wins over
    // the deadline that has passed as well.
    Listener listener(tcp::endpoint(loopback_v4, 0));
    const auto answer = ping("127.0.0.1", listener.port(), 0);
    if (answer) {
        // Whole milliseconds; a loaded machine (or a sanitized build) may need a few.
        EXPECT_FALSE(answer->text.empty());
        EXPECT_EQ(answer->text.find_first_not_of("0123456789"), std::string::npos) << answer->text;
    } else {
        EXPECT_EQ(answer.error(), "Connection timed out");
    }
}

// Names that the system resolver refuses without asking any server.
TEST(TcpPing, UnresolvableNamesAnswerTheResolversText) {
    // A NUL cuts no name short: "127.0.0.1\0x" names no host.
    for (const std::string& host : {std::string(), std::string("bad..name"), std::string("[::1"),
                                    std::string("127.0.0.1\0x", 11)}) {
        EXPECT_EQ(ping(host, 22, 0),
                  std::unexpected(std::string("DNS lookup failed: Name or service not known")))
            << host;
    }
}

} // namespace
} // namespace zuvo::speedtest

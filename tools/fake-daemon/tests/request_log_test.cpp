// The fake daemon's request log through its control socket, fed by the real
// transport over the real socket.

#include "common/util/unique_fd.hpp"
#include "tools/fake-daemon/fake_daemon_process.hpp"
#include "zuvo-transport/src/client/frame.hpp"
#include "zuvo-transport/src/client/transport_client.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

namespace {

namespace asio = boost::asio;
using namespace zuvo::transport;
using namespace std::chrono_literals;
using zuvo::fake_daemon::FakeDaemonProcess;
using zuvo::fake_daemon::LoggedRequest;
using D = DaemonCommand;

// Throws, so a failed start ends the test with the child's reason instead of running without a
// daemon.
FakeDaemonProcess start_daemon(std::vector<std::string> options = {}) {
    auto daemon = FakeDaemonProcess::start(std::move(options));
    if (!daemon) {
        throw std::runtime_error(daemon.error());
    }
    return std::move(*daemon);
}

// Sends the commands in order on one new connection, each answered before the next.
void send_on_one_connection(const FakeDaemonProcess& daemon, std::vector<DaemonCommand> commands) {
    // Runs its own io_context to completion, so the call returns only after every request is
    // answered or the connection fails.
    asio::io_context io;
    auto body = [&]() -> asio::awaitable<void> {
        // Connects through the daemon's private folder under the client's pipe name, so the
        // client's mapping from name to socket path is exercised.
        auto link = co_await transport_connect(std::string(FakeDaemonProcess::pipe_name),
                                               PipeDirectory(daemon.directory()));
        if (!link) {
            ADD_FAILURE() << link.error().display();
            co_return;
        }
        // Each answer is awaited before the next request is sent, so the daemon logs them in this
        // order, all on one connection.
        for (auto& command : commands) {
            Message request{Message::Request{std::move(command)}};
            auto answer = co_await transport_request(*link, std::move(request));
            EXPECT_TRUE(answer.has_value()) << answer.error().display();
        }
    };
    asio::co_spawn(io, body(), asio::detached);
    io.run();
}

// Only keepalive varies between calls, so the two SetConfig entries differ in the log by
// "config.keepalive" alone.
VpnConfig config(std::optional<std::uint16_t> keepalive) {
    VpnConfig c;
    c.private_key = "private";
    c.public_key = "public";
    c.endpoint = *parse_socket_address("10.0.0.1:51820");
    c.mtu = 1420;
    c.keepalive = keepalive;
    return c;
}

// The expected SetConfig keys are listed here independently, so a changed row in the daemon's
// table shows up as a mismatch.
const std::vector<std::string> config_keys = {
    "config.private_key", "config.public_key",  "config.preshared_key", "config.endpoint",
    "config.addresses",   "config.allowed_ips", "config.dns",           "config.mtu"};

std::vector<std::string> with_keepalive(std::vector<std::string> keys) {
    keys.push_back("config.keepalive");
    return keys;
}

// Seven requests go on one connection, then a restart, then one more request on a new connection.
// The log must number them 1 to 8 in order and put the last on connection 2.
TEST(FakeDaemonRequestLog, ListsEveryRequestInOrderWithKindArgumentKeysArrivalAndConnection) {
    auto daemon = start_daemon();
    const auto before = std::chrono::system_clock::now();
    send_on_one_connection(daemon, {
                                       {D::GetStatus{}},
                                       {D::SetConfig{config(25)}},
                                       {D::SetConfig{config(std::nullopt)}},
                                       {D::GetLogs{3}},
                                       {D::SetDnsFilters{{.malware = true}}},
                                       {D::SetCrashReporting{false}},
                                       {D::SetAllowLocalNetwork{true}},
                                   });
    // A new connection after a restart, as a reconnecting client makes.
    daemon.must("restart 0");
    send_on_one_connection(daemon, {{D::GetVersion{}}});
    const auto after = std::chrono::system_clock::now();

    struct Expected {
        std::string kind;
        std::vector<std::string> keys;
        std::uint64_t connection;
    };
    const std::vector<Expected> expected = {
        {"GetStatus", {}, 1},
        {"SetConfig", with_keepalive(config_keys), 1},
        {"SetConfig", config_keys, 1},
        {"GetLogs", {"count"}, 1},
        {"SetDnsFilters",
         {"filters.ads", "filters.trackers", "filters.malware", "filters.adult", "filters.gambling",
          "filters.social"},
         1},
        {"SetCrashReporting", {"enabled"}, 1},
        {"SetAllowLocalNetwork", {"allow"}, 1},
        {"GetVersion", {}, 2},
    };
    const auto log = daemon.request_log();
    ASSERT_EQ(log.size(), expected.size());
    // previous starts at the time before sending, so arrivals must not go backward and must lie
    // between the two clock readings.
    auto previous = before;
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].seq, i + 1);
        EXPECT_EQ(log[i].kind, expected[i].kind);
        EXPECT_EQ(log[i].keys, expected[i].keys);
        EXPECT_EQ(log[i].connection, expected[i].connection);
        // Microseconds in the log: the bounds are rounded down alike.
        EXPECT_GE(log[i].arrival, std::chrono::floor<std::chrono::microseconds>(previous));
        EXPECT_LE(log[i].arrival, after);
        previous = log[i].arrival;
    }
    // "requests" gives the last seq, 8.
    EXPECT_EQ(daemon.must("requests"), "8");

    // Read on from a known number: only what came after it.
    const auto rest = daemon.request_log(6);
    // After 6 of 8 leaves seq 7 and 8; after 8 or beyond leaves nothing.
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].seq, 7u);
    EXPECT_EQ(rest[1].kind, "GetVersion");
    EXPECT_TRUE(daemon.request_log(8).empty());
    EXPECT_TRUE(daemon.request_log(100).empty());
    // A non-numeric N gets an error line instead of being read as 0.
    EXPECT_EQ(daemon.control("log seven").value_or(""), "error: log takes a request number");
}

// In stall mode nothing is answered, so this shows a request is logged when it arrives, not when
// it is answered.
TEST(FakeDaemonRequestLog, RecordsARequestThatIsNeverAnswered) {
    auto daemon = start_daemon({"--mode", "stall"});
    // A bare socket: the request is written, and no answer is awaited.
    zuvo::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and the copy stops one byte short, so sun_path stays null-terminated.
    std::strncpy(address.sun_path, daemon.socket_path().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    Bytes frame;
    // The frame comes from the transport's own encoder, so the daemon decodes a real GetLogs
    // request carrying the key "count".
    ASSERT_TRUE(encode_frame(Envelope{{}, {Message::Request{{D::GetLogs{7}}}}, 0}, frame));
    ASSERT_EQ(::send(fd.get(), frame.data(), frame.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(frame.size()));

    std::vector<LoggedRequest> log;
    // Polls up to 500 times, 10 ms apart (about five seconds), because the daemon records the
    // request in another process at its own pace.
    for (int i = 0; i < 500 && log.empty(); ++i) {
        log = daemon.request_log();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, "GetLogs");
    EXPECT_EQ(log[0].keys, std::vector<std::string>{"count"});
    // The daemon is fresh, so this bare socket is its first accepted connection.
    EXPECT_EQ(log[0].connection, 1u);
}

} // namespace

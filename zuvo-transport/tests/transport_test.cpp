// The transport against the fake daemon over a real Unix socket.

#include "tools/fake-daemon/fake_daemon_process.hpp"
#include "zuvo-transport/src/client/frame.hpp"
#include "zuvo-transport/src/client/transport_client.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace zuvo::transport {
namespace {

namespace asio = boost::asio;
using fake_daemon::FakeDaemonProcess;
using D = DaemonCommand;

using ConnectResult = std::expected<TransportClient, TransportError>;
using RequestResult = std::expected<DaemonResponse, TransportError>;

template <typename T> T run(asio::io_context& io, asio::awaitable<T> task) {
    std::optional<T> result;
    auto store = [&]() -> asio::awaitable<void> { result.emplace(co_await std::move(task)); };
    asio::co_spawn(io, store(), [](std::exception_ptr error) {
        if (error) {
            std::rethrow_exception(error);
        }
    });
    io.restart();
    io.run();
    return std::move(*result);
}

Message request(DaemonCommand command) {
    return {Message::Request{std::move(command)}};
}

DaemonResponse ok(ResponseData data) {
    return {DaemonResponse::Ok{std::move(data)}};
}

std::string text_of(const RequestResult& result) {
    return result ? "an answer" : result.error().display();
}

class Transport : public ::testing::Test {
  protected:
    void start_daemon(std::vector<std::string> options = {}) {
        auto started = FakeDaemonProcess::start(std::move(options));
        ASSERT_TRUE(started.has_value()) << started.error();
        daemon_.emplace(std::move(*started));
    }

    ConnectResult connect(std::string path = std::string(FakeDaemonProcess::pipe_name)) {
        return run(io_, transport_connect(std::move(path), PipeDirectory(daemon_->directory())));
    }

    TransportClient connected() {
        auto client = connect();
        EXPECT_TRUE(client.has_value()) << client.error().display();
        return std::move(*client);
    }

    template <typename Command> RequestResult send(TransportClient& client, Command command) {
        return run(io_, transport_request(client, request(DaemonCommand{std::move(command)})));
    }

    // Sets a fault mode; the next answer follows it.
    void mode(std::string_view line) { daemon_->must(fmt::format("mode {}", line)); }

    asio::io_context io_;
    std::optional<FakeDaemonProcess> daemon_;
};

// ---- A daemon that behaves ----

TEST_F(Transport, CarriesEveryKindOfRequestToTheDaemonAndBack) {
    start_daemon({"--version", "0.8.9"});
    auto client = connected();

    const VpnConfig config{.private_key = "cHJpdmF0ZQ==",
                           .public_key = "cHVibGlj",
                           .preshared_key = "",
                           .endpoint = {Ipv4Address{{127, 0, 0, 1}}, 51820},
                           .addresses = {"10.64.0.2/32"},
                           .allowed_ips = {"0.0.0.0/0"},
                           .dns = {Ipv4Address{{10, 255, 255, 0}}},
                           .mtu = 1420,
                           .keepalive = std::nullopt};
    EXPECT_EQ(send(client, D::SetConfig{config}), DaemonResponse{DaemonResponse::Ok{}});
    EXPECT_EQ(daemon_->must("last"),
              "SetConfig private_key=<12 bytes> public_key=cHVibGlj preshared_key=<0 bytes> "
              "endpoint=127.0.0.1:51820 addresses=10.64.0.2/32 allowed_ips=0.0.0.0/0 "
              "dns=10.255.255.0 mtu=1420 keepalive=none");
    EXPECT_EQ(send(client, D::Connect{}), DaemonResponse{DaemonResponse::Ok{}});

    auto status = send(client, D::GetStatus{});
    ASSERT_TRUE(status.has_value()) << text_of(status);
    const auto& data = std::get<DaemonResponse::Ok>(status->value).data;
    ASSERT_TRUE(data.has_value());
    const auto& daemon_status = std::get<ResponseData::Status>(data->value).status;
    EXPECT_EQ(daemon_status.state, ConnectionState{ConnectionState::Connected{}});
    EXPECT_EQ(daemon_status.endpoint, config.endpoint);
    EXPECT_TRUE(daemon_status.tx_bytes.has_value());

    EXPECT_EQ(send(client, D::GetVersion{}), ok({ResponseData::Version{"0.8.9"}}));
    const DnsFilters filters{.ads = true, .social = true};
    EXPECT_EQ(send(client, D::SetDnsFilters{filters}), DaemonResponse{DaemonResponse::Ok{}});
    EXPECT_EQ(send(client, D::GetDnsFilters{}), ok({ResponseData::DnsFilters{filters}}));
    EXPECT_EQ(send(client, D::SetAllowLocalNetwork{true}), DaemonResponse{DaemonResponse::Ok{}});
    EXPECT_EQ(send(client, D::GetAllowLocalNetwork{}), ok({ResponseData::AllowLocalNetwork{true}}));
    EXPECT_EQ(send(client, D::SetCrashReporting{false}), DaemonResponse{DaemonResponse::Ok{}});

    auto keypair = send(client, D::GenerateKeypair{});
    ASSERT_TRUE(keypair.has_value()) << text_of(keypair);
    const auto keys =
        std::get<ResponseData::Keypair>(std::get<DaemonResponse::Ok>(keypair->value).data->value);
    EXPECT_EQ(keys.public_key.size(), 44u);
    EXPECT_EQ(send(client, D::GetPublicKey{}), ok({ResponseData::PublicKey{keys.public_key}}));

    auto logs = send(client, D::GetLogs{2});
    ASSERT_TRUE(logs.has_value()) << text_of(logs);
    EXPECT_EQ(std::get<ResponseData::Logs>(std::get<DaemonResponse::Ok>(logs->value).data->value)
                  .entries.size(),
              2u);
    EXPECT_EQ(send(client, D::Reserved7{}),
              DaemonResponse{DaemonResponse::Err{"Unsupported command"}});
    EXPECT_EQ(send(client, D::Disconnect{}), DaemonResponse{DaemonResponse::Ok{}});
    EXPECT_EQ(daemon_->must("state"), "tunnel=down config=yes crash_reporting=off "
                                      "allow_local_network=on dns_filters=ads,social");
    EXPECT_EQ(daemon_->must("requests"), "14");
}

TEST_F(Transport, CarriesTenThousandLogEntriesInOneAnswer) {
    start_daemon({"--log-entries", "10000"});
    auto client = connected();
    auto logs = send(client, D::GetLogs{10'000});
    ASSERT_TRUE(logs.has_value()) << text_of(logs);
    const auto& entries =
        std::get<ResponseData::Logs>(std::get<DaemonResponse::Ok>(logs->value).data->value).entries;
    ASSERT_EQ(entries.size(), 10'000u);
    EXPECT_EQ(entries.back().message, "daemon 0.9.0 started");
}

TEST_F(Transport, ARequestLargerThanTheSocketTakesAtOnceArrivesWhole) {
    // Four megabytes: far more than a socket buffer holds, so the write waits
    // for the daemon to read.
    start_daemon();
    auto client = connected();
    const VpnConfig config{.private_key = std::string(4 * 1024 * 1024, 'k'),
                           .endpoint = {Ipv4Address{{127, 0, 0, 1}}, 51820},
                           .mtu = 1420};
    EXPECT_EQ(send(client, D::SetConfig{config}), DaemonResponse{DaemonResponse::Ok{}});
    EXPECT_TRUE(daemon_->must("last").starts_with("SetConfig private_key=<4194304 bytes> "));
    EXPECT_EQ(send(client, D::GetVersion{}), ok({ResponseData::Version{"0.9.0"}}));
}

TEST_F(Transport, ADaemonRefusalIsAnAnswer) {
    start_daemon({"--mode", "refuse boom"});
    auto client = connected();
    EXPECT_EQ(send(client, D::Connect{}), DaemonResponse{DaemonResponse::Err{"boom"}});
    EXPECT_EQ(send(client, D::GetStatus{}), DaemonResponse{DaemonResponse::Err{"boom"}});
}

TEST_F(Transport, AnswersOfTheWrongKindPassThroughUnjudged) {
    start_daemon();
    auto client = connected();
    mode("wrong-data");
    EXPECT_EQ(send(client, D::GetStatus{}), ok({ResponseData::Version{"0.9.0"}}));
    mode("no-data");
    EXPECT_EQ(send(client, D::GetVersion{}), DaemonResponse{DaemonResponse::Ok{}});
}

// ---- Framing on a real stream ----

TEST_F(Transport, AnAnswerSplitOverManyReadsIsDecodedWhenItsLastByteArrives) {
    start_daemon({"--mode", "split"});
    auto client = connected();
    EXPECT_EQ(send(client, D::GetVersion{}), ok({ResponseData::Version{"0.9.0"}}));
    EXPECT_EQ(send(client, D::GetAllowLocalNetwork{}),
              ok({ResponseData::AllowLocalNetwork{false}}));
}

TEST_F(Transport, ASecondFrameInTheSameReadAnswersTheNextRequest) {
    start_daemon({"--mode", "double"});
    auto client = connected();
    EXPECT_EQ(send(client, D::GetVersion{}), ok({ResponseData::Version{"0.9.0"}}));
    mode("normal");
    // Lock-step by order: the buffered copy is taken as this request's answer.
    EXPECT_EQ(send(client, D::GetAllowLocalNetwork{}), ok({ResponseData::Version{"0.9.0"}}));
    EXPECT_EQ(send(client, D::GetDnsFilters{}), ok({ResponseData::AllowLocalNetwork{false}}));
}

TEST_F(Transport, BytesAfterTheEnvelopeInsideTheFrameAreIgnored) {
    start_daemon({"--mode", "extra-bytes"});
    auto client = connected();
    EXPECT_EQ(send(client, D::GetVersion{}), ok({ResponseData::Version{"0.9.0"}}));
    EXPECT_EQ(send(client, D::GetVersion{}), ok({ResponseData::Version{"0.9.0"}}));
}

// ---- The failure table ----

struct AnswerFault {
    std::string name;
    std::string mode;
    TransportError error;
    // What the next request on the same connection gives.
    TransportError next = {TransportError::ConnectionLost{}};
};

void PrintTo(const AnswerFault& c, std::ostream* os) {
    *os << c.name;
}

class TransportAnswerFault : public Transport, public ::testing::WithParamInterface<AnswerFault> {};

TEST_P(TransportAnswerFault, FailsTheRequestAndTheNextOne) {
    start_daemon({"--mode", GetParam().mode});
    auto client = connected();
    auto answer = send(client, D::GetStatus{});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), GetParam().error) << answer.error().display();
    // A reader that reported an error sees the end of the stream next time.
    auto next = send(client, D::GetStatus{});
    ASSERT_FALSE(next.has_value());
    EXPECT_EQ(next.error(), GetParam().next) << next.error().display();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TransportAnswerFault,
    ::testing::Values(
        AnswerFault{"StreamEndsInsideAFrame",
                    "close-after 10",
                    {TransportError::Io{"bytes remaining on stream"}}},
        AnswerFault{"StreamEndsInsideTheLengthField",
                    "close-after 2",
                    {TransportError::Io{"bytes remaining on stream"}}},
        AnswerFault{"LengthBelowFour",
                    "short-length",
                    {TransportError::Protocol{"Invalid message format"}}},
        AnswerFault{"VersionWordTwo",
                    "version2",
                    {TransportError::Protocol{"Version mismatch: expected 3, received 2"}}},
        AnswerFault{"BodyDoesNotDecode",
                    "garbage",
                    {TransportError::Protocol{
                        "Deserialization error: message identifier of 127 bytes, expected 16"}}},
        // Decoded fine, so the reader goes on: the next message is judged afresh.
        AnswerFault{"AnswerIsARequest",
                    "request",
                    {TransportError::Protocol{"Expected response"}},
                    {TransportError::Protocol{"Expected response"}}},
        AnswerFault{"LengthOverTheBound",
                    "oversize",
                    {TransportError::Protocol{"Message too large: 4294967280 bytes"}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Transport, StreamEndingBetweenFramesIsTheConnectionLost) {
    // The whole answer, then the end of the stream.
    start_daemon({"--mode", "close-after 100000"});
    auto client = connected();
    EXPECT_EQ(send(client, D::GetVersion{}), ok({ResponseData::Version{"0.9.0"}}));
    auto next = send(client, D::GetVersion{});
    ASSERT_FALSE(next.has_value());
    EXPECT_EQ(next.error(), TransportError{TransportError::ConnectionLost{}});
    EXPECT_EQ(next.error().display(), "Connection lost");
}

TEST_F(Transport, WritingToADaemonThatWentAwayFailsWithTheSystemText) {
    start_daemon();
    auto client = connected();
    EXPECT_EQ(send(client, D::GetVersion{}), ok({ResponseData::Version{"0.9.0"}}));
    daemon_->must("restart");
    auto next = send(client, D::GetVersion{});
    ASSERT_FALSE(next.has_value());
    EXPECT_EQ(next.error(),
              TransportError{TransportError::Io{"I/O error: Broken pipe (os error 32)"}});
    EXPECT_EQ(next.error().display(), "I/O error: I/O error: Broken pipe (os error 32)");
    // The daemon is back: a new connection works.
    auto again = connected();
    EXPECT_EQ(send(again, D::GetVersion{}), ok({ResponseData::Version{"0.9.0"}}));
}

TEST_F(Transport, AnAbandonedReadFailsWithTheSystemTextAndEndsTheConnection) {
    using namespace asio::experimental::awaitable_operators;
    start_daemon({"--mode", "stall"});
    auto client = connected();
    // What a caller's time-out around a request against a stalled daemon sees.
    std::optional<RequestResult> seen;
    auto request_status = [&]() -> asio::awaitable<void> {
        seen = co_await transport_request(client, request({D::GetStatus{}}));
    };
    auto race = [&]() -> asio::awaitable<int> {
        asio::steady_timer timer(co_await asio::this_coro::executor,
                                 std::chrono::milliseconds(100));
        auto first = co_await (request_status() || timer.async_wait(asio::use_awaitable));
        co_return static_cast<int>(first.index());
    };
    EXPECT_EQ(run(io_, race()), 1) << "a stalled daemon answered";
    ASSERT_TRUE(seen.has_value());
    ASSERT_FALSE(seen->has_value());
    EXPECT_EQ(seen->error(),
              TransportError{TransportError::Io{"Operation canceled (os error 125)"}});

    mode("normal");
    auto next = send(client, D::GetVersion{});
    ASSERT_FALSE(next.has_value());
    EXPECT_EQ(next.error(), TransportError{TransportError::ConnectionLost{}});
}

TEST_F(Transport, AbandoningTheClientEndsTheRequestInFlightAsALostConnection) {
    start_daemon({"--mode", "stall"});
    auto client = connected();
    // From another thread, as a caller's time limit does.
    std::jthread abandon([&] {
        while (daemon_->must("requests") == "0") {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        client.abandon();
    });
    EXPECT_EQ(send(client, D::GetStatus{}),
              RequestResult(std::unexpected(TransportError{TransportError::ConnectionLost{}})));
}

// ---- Opening the pipe ----

TEST_F(Transport, TheBareNameAndNamesWithSeparatorsReachTheSameSocket) {
    start_daemon();
    for (std::string path : {"zuvo-daemon_daemon_sock", "zuvo-daemon/_daemon\\_sock",
                             R"(\\.\pipe\zuvo-daemon_daemon_sock)"}) {
        auto client = connect(path);
        ASSERT_TRUE(client.has_value()) << path << ": " << client.error().display();
        EXPECT_EQ(send(*client, D::GetVersion{}), ok({ResponseData::Version{"0.9.0"}}));
    }
}

TEST_F(Transport, ACapitalPrefixNamesAnotherPipe) {
    start_daemon();
    auto client = connect(R"(\\.\PIPE\zuvo-daemon_daemon_sock)");
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error(),
              TransportError{TransportError::Io{"No such file or directory (os error 2)"}});
}

TEST_F(Transport, WithoutADaemonConnectFailsAtOnce) {
    start_daemon();
    daemon_->must("quit");
    const auto started = std::chrono::steady_clock::now();
    auto client = connect();
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error().display(), "I/O error: No such file or directory (os error 2)");
    EXPECT_LT(took, CONNECT_TIMEOUT / 2) << "connect waited for the daemon";
}

TEST_F(Transport, ASocketNobodyListensOnIsRefused) {
    start_daemon();
    daemon_->must("quit");
    // A bound socket without a listener, as a crashed daemon leaves behind.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = (daemon_->directory() / "zuvo-daemon_daemon_sock").native();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    auto client = connect();
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error(),
              TransportError{TransportError::Io{"Connection refused (os error 111)"}});
}

TEST_F(Transport, AnInaccessibleSocketIsDenied) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root is never denied";
    }
    start_daemon();
    ::chmod(daemon_->socket_path().c_str(), 0);
    auto client = connect();
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error(),
              TransportError{TransportError::Io{"Permission denied (os error 13)"}});
}

TEST_F(Transport, AnInvalidPathFailsBeforeAnyOpen) {
    start_daemon();
    auto client = connect("zuvo\xc3");
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error().display(), "I/O error: Invalid path");
}

TEST_F(Transport, ABusyDaemonFailsAtOnceWithTheSystemText) {
    // A listener that never accepts, its backlog full: the local form of a pipe
    // whose instances are all busy.
    char folder[] = "/tmp/zuvo-backlog-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::filesystem::path directory = folder;
    const auto path = (directory / "zuvo-daemon_daemon_sock").native();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> waiting;
    for (int i = 0; i < 8; ++i) {
        waiting.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
        if (::connect(waiting.back(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            break;
        }
    }

    const auto started = std::chrono::steady_clock::now();
    auto client = run(io_, transport_connect(std::string(FakeDaemonProcess::pipe_name),
                                             PipeDirectory(directory)));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error(),
              TransportError{TransportError::Io{"Resource temporarily unavailable (os error 11)"}});
    EXPECT_LT(took, CONNECT_TIMEOUT / 2) << "connect waited for the busy daemon";

    for (int fd : waiting) {
        ::close(fd);
    }
    ::close(listener);
    std::filesystem::remove_all(directory);
}

} // namespace
} // namespace zuvo::transport

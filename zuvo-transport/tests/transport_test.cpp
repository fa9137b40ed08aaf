// The transport against the fake daemon over a real Unix socket.

#include "tools/fake-daemon/fake_daemon_process.hpp"
#include "tools/foreign-listener/foreign_listener.hpp"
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
#include <vector>

namespace zuvo::transport {
namespace {

namespace asio = boost::asio;
using fake_daemon::FakeDaemonProcess;
using D = DaemonCommand;

using ConnectResult = std::expected<TransportClient, TransportError>;
using RequestResult = std::expected<DaemonResponse, TransportError>;

// Drives one coroutine to completion on io and returns its value. An exception from the task is
// rethrown in the completion handler, so it leaves io.run() and reaches the test.
template <typename T> T run(asio::io_context& io, asio::awaitable<T> task) {
    std::optional<T> result;
    auto store = [&]() -> asio::awaitable<void> { result.emplace(co_await std::move(task)); };
    asio::co_spawn(io, store(), [](std::exception_ptr error) {
        if (error) {
            std::rethrow_exception(error);
        }
    });
    // run() leaves the context stopped after an earlier call; without restart() the next run()
    // would return at once, leaving result empty.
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

// Text for failure messages: the error's display text, or a placeholder when an answer came.
std::string text_of(const RequestResult& result) {
    return result ? "an answer" : result.error().display();
}

// A new folder of the test's own under /tmp, removed with it.
struct Folder {
    std::filesystem::path path;

    Folder() {
        // mkdtemp replaces the X's in place and creates the folder with mode 0700, so tests start
        // from a folder only this user can write.
        char name[] = "/tmp/zuvo-transport-XXXXXX";
        if (::mkdtemp(name) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        path = name;
    }
    ~Folder() { std::filesystem::remove_all(path); }
    // Copying is deleted because each copy would remove the same folder.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The bare pipe name the transport looks for inside a folder.
    std::filesystem::path socket() const { return path / "zuvo-daemon_daemon_sock"; }
};

class Transport : public ::testing::Test {
  protected:
    // Options are passed to the fake daemon's command line. On success the running process is kept
    // in daemon_.
    void start_daemon(std::vector<std::string> options = {}) {
        auto started = FakeDaemonProcess::start(std::move(options));
        ASSERT_TRUE(started.has_value()) << started.error();
        daemon_.emplace(std::move(*started));
    }

    // Uses the running daemon's folder, so start_daemon must come first.
    ConnectResult connect(std::string path = std::string(FakeDaemonProcess::pipe_name)) {
        return connect_in(daemon_->directory(), std::move(path));
    }

    ConnectResult connect_in(std::filesystem::path folder,
                             std::string path = std::string(FakeDaemonProcess::pipe_name)) {
        // Each call builds a fresh PipeDirectory over folder and drives transport_connect to
        // completion on io_.
        return run(io_, transport_connect(std::move(path), PipeDirectory(std::move(folder))));
    }

    TransportClient connected() {
        auto client = connect();
        EXPECT_TRUE(client.has_value()) << client.error().display();
        return std::move(*client);
    }

    // Wraps one command as a Request message and waits on io_ for its answer or error.
    template <typename Command> RequestResult send(TransportClient& client, Command command) {
        return run(io_, transport_request(client, request(DaemonCommand{std::move(command)})));
    }

    // Sets a fault mode; the next answer follows it.
    void mode(std::string_view line) { daemon_->must(fmt::format("mode {}", line)); }

    // Shared by every helper; run() restarts it for each call.
    asio::io_context io_;
    // Stays empty in tests that plant their own socket in a Folder.
    std::optional<FakeDaemonProcess> daemon_;
};

// ---- A daemon that behaves ----

TEST_F(Transport, CarriesEveryKindOfRequestToTheDaemonAndBack) {
    // A version other than the daemon's 0.9.0 proves the answer reflects the option.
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
    // The daemon echoes the private and preshared keys only by length; 12 is the character count
    // of the private key text.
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
    // The generated key is reused to check that GetPublicKey returns the same one.
    EXPECT_EQ(send(client, D::GetPublicKey{}), ok({ResponseData::PublicKey{keys.public_key}}));

    auto logs = send(client, D::GetLogs{2});
    ASSERT_TRUE(logs.has_value()) << text_of(logs);
    EXPECT_EQ(std::get<ResponseData::Logs>(std::get<DaemonResponse::Ok>(logs->value).data->value)
                  .entries.size(),
              2u);
    // A command the daemon refuses still arrives as an answer, not as a transport error.
    EXPECT_EQ(send(client, D::Reserved7{}),
              DaemonResponse{DaemonResponse::Err{"Unsupported command"}});
    EXPECT_EQ(send(client, D::Disconnect{}), DaemonResponse{DaemonResponse::Ok{}});
    EXPECT_EQ(daemon_->must("state"), "tunnel=down config=yes crash_reporting=off "
                                      "allow_local_network=on dns_filters=ads,social");
    // Fourteen commands were sent above; the control lines such as last and state are not counted.
    EXPECT_EQ(daemon_->must("requests"), "14");
}

TEST_F(Transport, CarriesTenThousandLogEntriesInOneAnswer) {
    // Ten thousand entries make an answer much larger than one read returns.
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
    // 4 MiB is 4,194,304 bytes, the length the daemon echoes back.
    const VpnConfig config{.private_key = std::string(4 * 1024 * 1024, 'k'),
                           .endpoint = {Ipv4Address{{127, 0, 0, 1}}, 51820},
                           .mtu = 1420};
    EXPECT_EQ(send(client, D::SetConfig{config}), DaemonResponse{DaemonResponse::Ok{}});
    EXPECT_TRUE(daemon_->must("last").starts_with("SetConfig private_key=<4194304 bytes> "));
    // A further request checks the connection is still in step after the long write.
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
    // The client does not match answer kinds to requests. A Version answer to GetStatus, and a
    // bare Ok to GetVersion, reach the caller as sent.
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
    // In double mode the daemon writes this answer twice; the copy stays buffered in the client.
    EXPECT_EQ(send(client, D::GetVersion{}), ok({ResponseData::Version{"0.9.0"}}));
    mode("normal");
    // Lock-step by order: the buffered copy is taken as this request's answer.
    EXPECT_EQ(send(client, D::GetAllowLocalNetwork{}), ok({ResponseData::Version{"0.9.0"}}));
    // Answers now run one behind: each request receives the previous request's answer.
    EXPECT_EQ(send(client, D::GetDnsFilters{}), ok({ResponseData::AllowLocalNetwork{false}}));
}

TEST_F(Transport, BytesAfterTheEnvelopeInsideTheFrameAreIgnored) {
    start_daemon({"--mode", "extra-bytes"});
    auto client = connected();
    // Each answer carries extra bytes inside its frame, and the second request shows the next
    // frame still lines up.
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

// The first request's error is checked exactly. The second shows what the connection is good for
// afterwards.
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

// Every row but AnswerIsARequest leaves the stream unusable, so the next request gets the default
// ConnectionLost. The garbage answer's identifier length reads as 127.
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
    // restart drops the client's connection, so the next write meets a closed peer and fails with
    // EPIPE.
    daemon_->must("restart");
    auto next = send(client, D::GetVersion{});
    ASSERT_FALSE(next.has_value());
    EXPECT_EQ(next.error(),
              TransportError{TransportError::Io{"I/O error: Broken pipe (os error 32)"}});
    // display() puts its own I/O error prefix before a text that already starts with one.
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
        // The || operator completes with whichever side finishes first and cancels the other;
        // index 1 is the timer.
        auto first = co_await (request_status() || timer.async_wait(asio::use_awaitable));
        co_return static_cast<int>(first.index());
    };
    EXPECT_EQ(run(io_, race()), 1) << "a stalled daemon answered";
    ASSERT_TRUE(seen.has_value());
    ASSERT_FALSE(seen->has_value());
    // The cancelled read surfaces as ECANCELED, os error 125.
    EXPECT_EQ(seen->error(),
              TransportError{TransportError::Io{"Operation canceled (os error 125)"}});

    // Even with the daemon answering again, the cancelled read has ended the connection.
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
        // Polls until the daemon has counted the request, so abandon() lands while the request is
        // in flight rather than before it is sent.
        while (daemon_->must("requests") == "0") {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        client.abandon();
    });
    // send blocks this thread on io_ until abandon() from the other thread ends it. The jthread
    // joins when the test ends.
    EXPECT_EQ(send(client, D::GetStatus{}),
              RequestResult(std::unexpected(TransportError{TransportError::ConnectionLost{}})));
}

// ---- Opening the pipe ----

TEST_F(Transport, TheBareNameAndNamesWithSeparatorsReachTheSameSocket) {
    start_daemon();
    // Separators are removed from names without the prefix, so all three reach the same socket
    // file.
    for (std::string path : {"zuvo-daemon_daemon_sock", "zuvo-daemon/_daemon\\_sock",
                             R"(\\.\pipe\zuvo-daemon_daemon_sock)"}) {
        auto client = connect(path);
        ASSERT_TRUE(client.has_value()) << path << ": " << client.error().display();
        EXPECT_EQ(send(*client, D::GetVersion{}), ok({ResponseData::Version{"0.9.0"}}));
    }
}

TEST_F(Transport, ACapitalPrefixNamesAnotherPipe) {
    start_daemon();
    // The capital prefix does not match, so the whole text becomes another name with no socket
    // behind it.
    auto client = connect(R"(\\.\PIPE\zuvo-daemon_daemon_sock)");
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error(),
              TransportError{TransportError::Io{"No such file or directory (os error 2)"}});
}

TEST_F(Transport, WithoutADaemonConnectFailsAtOnce) {
    start_daemon();
    // After quit no socket file is left, hence ENOENT.
    daemon_->must("quit");
    const auto started = std::chrono::steady_clock::now();
    auto client = connect();
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error().display(), "I/O error: No such file or directory (os error 2)");
    // Half the connect timeout separates an immediate failure from one that waited.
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
    // The address is zero-initialised and at most sizeof - 1 bytes are copied, so sun_path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // bind creates the socket file. Closing without listen leaves the file with nobody to accept,
    // so connect gets ECONNREFUSED.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    auto client = connect();
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error(),
              TransportError{TransportError::Io{"Connection refused (os error 111)"}});
}

TEST_F(Transport, AnInaccessibleSocketIsDenied) {
    // root bypasses file permission checks, so the chmod below would not deny it.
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
    // \xc3 starts a two-byte UTF-8 sequence that never finishes, so the path is refused before any
    // socket is opened.
    auto client = connect("zuvo\xc3");
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error().display(), "I/O error: Invalid path");
}

TEST_F(Transport, ABusyDaemonFailsAtOnceWithTheSystemText) {
    // A listener that never accepts, its backlog full: the local form of a pipe
    // whose instances are all busy.
    const Folder folder;
    const auto path = folder.socket().native();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A backlog of 0 and no accept() leaves room for at most a few queued connections.
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> waiting;
    for (int i = 0; i < 8; ++i) {
        // Non-blocking, so a connect against a full backlog fails at once instead of waiting; the
        // loop stops at the first failure or after eight. The client's own connect then meets the
        // full backlog and reports EAGAIN, os error 11.
        waiting.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
        if (::connect(waiting.back(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            break;
        }
    }

    const auto started = std::chrono::steady_clock::now();
    auto client = connect_in(folder.path);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error(),
              TransportError{TransportError::Io{"Resource temporarily unavailable (os error 11)"}});
    EXPECT_LT(took, CONNECT_TIMEOUT / 2) << "connect waited for the busy daemon";

    // The socket whose connect failed is in waiting too and is closed with the rest.
    for (int fd : waiting) {
        ::close(fd);
    }
    ::close(listener);
}

// ---- Who may be the daemon ----

using test_peers::ForeignListener;

enum class Who { me, nobody };

uid_t uid_of(Who who) {
    // me is the effective uid. nobody is the uid from test_peers, which the reasons below print as
    // 65534.
    return who == Who::me ? ::geteuid() : test_peers::nobody;
}

struct TrustCase {
    std::string name;
    mode_t folder_mode;
    Who folder_owner;
    // bind_as, socket_owner and listen_as go to ForeignListener::start as its bind_as, owner and
    // listen_as options.
    Who bind_as;
    Who socket_owner;
    Who listen_as;
    // Filled with {folder}, {socket} and {pid}, the listener's process.
    std::string reason;
    // Whether the client got as far as connecting before it refused.
    std::size_t connections;
};

void PrintTo(const TrustCase& c, std::ostream* os) {
    *os << c.name;
}

class UntrustedSocket : public Transport, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(UntrustedSocket, IsRefusedBeforeAnythingIsSent) {
    const auto& c = GetParam();
    for (Who who : {c.folder_owner, c.bind_as, c.socket_owner, c.listen_as}) {
        // Acting as another user needs rights the run may lack; the case is skipped then.
        if (auto why = test_peers::cannot_act_as(uid_of(who))) {
            GTEST_SKIP() << *why;
        }
    }
    Folder folder;
    // -1 leaves the group unchanged.
    ASSERT_EQ(::chown(folder.path.c_str(), uid_of(c.folder_owner), -1), 0);
    ASSERT_EQ(::chmod(folder.path.c_str(), c.folder_mode), 0);
    auto planted = ForeignListener::start(folder.socket(), {.bind_as = uid_of(c.bind_as),
                                                            .owner = uid_of(c.socket_owner),
                                                            .listen_as = uid_of(c.listen_as)});
    ASSERT_TRUE(planted.has_value()) << planted.error();

    auto client = connect_in(folder.path);
    // Reports what reached the planted listener: how many connections and how many bytes.
    const auto received = planted->drain();
    ASSERT_FALSE(client.has_value()) << "connected to an untrusted socket";
    EXPECT_EQ(client.error().display(),
              "I/O error: Daemon socket is not trusted: " +
                  fmt::format(fmt::runtime(c.reason), fmt::arg("folder", folder.path.native()),
                              fmt::arg("socket", folder.socket().native()),
                              fmt::arg("pid", ::getpid())));
    // Folder and socket checks refuse before connecting. The listener's user is only learned over
    // a connection, so that row expects one connection and still no bytes.
    EXPECT_EQ(received.connections, c.connections);
    EXPECT_EQ(received.bytes, 0u);
}

// Mode 1777 is refused although the sticky bit is set, because a group or others write bit is
// enough. 0770 is refused even when everything belongs to the test user.
INSTANTIATE_TEST_SUITE_P(
    Table, UntrustedSocket,
    ::testing::Values(
        TrustCase{"PlantedByAnotherUserInAFolderAnyoneMayWrite", 01777, Who::me, Who::nobody,
                  Who::nobody, Who::nobody,
                  "the folder {folder} can be written by group or others (mode 1777)", 0},
        TrustCase{"OursInAFolderItsGroupMayWrite", 0770, Who::me, Who::me, Who::me, Who::me,
                  "the folder {folder} can be written by group or others (mode 0770)", 0},
        TrustCase{"InAFolderOfAnotherUser", 0755, Who::nobody, Who::me, Who::me, Who::me,
                  "the folder {folder} belongs to uid 65534", 0},
        TrustCase{"ASocketOfAnotherUser", 0700, Who::me, Who::me, Who::nobody, Who::me,
                  "the socket {socket} belongs to uid 65534", 0},
        TrustCase{"ListenedOnByAnotherUserInAFolderThatIsFine", 0700, Who::me, Who::me, Who::me,
                  Who::nobody, "the process listening on it runs as uid 65534 (pid {pid})", 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(Transport, ALinkInPlaceOfTheSocketIsRefused) {
    start_daemon();
    Folder folder;
    // The link leads to a live daemon socket, yet it is refused because the entry itself is not a
    // socket.
    std::filesystem::create_symlink(daemon_->socket_path(), folder.socket());
    auto client = connect_in(folder.path);
    ASSERT_FALSE(client.has_value()) << "connected through a link";
    EXPECT_EQ(client.error().display(), "I/O error: Daemon socket is not trusted: " +
                                            folder.socket().native() + " is not a socket");
}

// The production shape: a root daemon in a folder of root's, mode 0755, its socket open to
// every user, reached by a client that runs as an ordinary user.
TEST_F(Transport, ARootDaemonInAFolderOfRootsIsTrustedByAnOrdinaryUser) {
    if (auto why = test_peers::cannot_act_as(test_peers::nobody)) {
        GTEST_SKIP() << why->c_str();
    }
    start_daemon();
    // 0755 keeps the folder writable only by its owner, as the trust checks require, and 0666 lets
    // the other user connect.
    ASSERT_EQ(::chmod(daemon_->directory().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(daemon_->socket_path().c_str(), 0666), 0);
    std::optional<ConnectResult> client;
    std::optional<RequestResult> version;
    // Runs the lambda as nobody, so both the connect and the request happen under that identity.
    // Their results come back through the optionals.
    auto acted = test_peers::act_as(test_peers::nobody, [&] {
        client.emplace(connect());
        if (*client) {
            version.emplace(send(**client, D::GetVersion{}));
        }
    });
    ASSERT_TRUE(acted.has_value()) << acted.error();
    // The ASSERT makes sure version was filled before *version is compared.
    ASSERT_TRUE(client->has_value()) << client->error().display();
    EXPECT_EQ(*version, ok({ResponseData::Version{"0.9.0"}}));
}

} // namespace
} // namespace zuvo::transport

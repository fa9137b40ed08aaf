// The client against real HTTP servers on loopback.
#include "common/http/client.hpp"
#include "tools/http-server/server.hpp"

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <thread>

namespace zuvo::http {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test_http::Exchange;

// A read_all cap of 64 MiB, far above any body these tests read whole.
constexpr std::size_t body_limit = 64 * 1024 * 1024;

// Runs one coroutine to its end on a fresh I/O context of the test's thread.
template <class MakeTask> auto run(MakeTask make_task) {
    asio::io_context io;
    // make_task is called before io runs; use_future delivers the coroutine's value, or its
    // exception, through the future.
    auto future = asio::co_spawn(io, make_task(), asio::use_future);
    // run returns once the coroutine and everything it started on io have finished, so get does
    // not block.
    io.run();
    return future.get();
}

// Creation must succeed for the tests; a failure is reported with the error's display text.
Client make_client(ClientOptions options = {}) {
    auto client = Client::create(std::move(options));
    EXPECT_TRUE(client) << client.error().display();
    return std::move(*client);
}

struct Fetched {
    unsigned status = 0;
    Headers headers{};
    std::string body{};
};

// Sends and reads the whole body; any failure comes back as the error.
asio::awaitable<std::expected<Fetched, HttpError>> fetch(Client client, Request request) {
    // The client is taken by value, so the coroutine frame holds its own copy for as long as it
    // runs.
    auto response = co_await client.send(std::move(request));
    if (!response) {
        co_return std::unexpected(response.error());
    }
    // The whole body is read under the shared cap; a read error replaces the whole result.
    auto body = co_await response->read_all(body_limit);
    if (!body) {
        co_return std::unexpected(body.error());
    }
    // Status and headers are copied out, since the response is dropped when the coroutine ends.
    co_return Fetched{response->status(), response->headers(), std::move(*body)};
}

std::expected<Fetched, HttpError> fetch_now(const Client& client, Request request) {
    // Capturing by reference is enough: run finishes the coroutine before fetch_now returns, and
    // fetch copies the client and request into its frame.
    return run([&] { return fetch(client, request); });
}

// A port on loopback where nothing listens.
std::uint16_t closed_port() {
    asio::io_context io;
    // Binding port 0 lets the system pick a free port; the acceptor closes when it goes out of
    // scope at return, leaving the port with no listener, so a connect there is refused.
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

asio::awaitable<void> stream_pieces(Exchange& ex, std::vector<std::string> pieces,
                                    std::chrono::milliseconds pause) {
    test_http::Headers headers;
    // A 200 head with no fields of its own, so the body has no length given by the handler.
    bool sent = co_await ex.send_head(200, std::move(headers));
    for (const auto& piece : pieces) {
        // Sending stops at the first failure, such as when the client has gone, including a failed
        // head.
        if (!sent) {
            break;
        }
        co_await ex.sleep(pause);
        sent = co_await ex.send_body(piece);
    }
}

class HttpClient : public testing::Test {
  protected:
    // The server is declared before the client, so it is built first and destroyed last, after the
    // client.
    test_http::Server server;
    Client client = make_client();
};

TEST_F(HttpClient, GetsStatusHeadersAndBody) {
    server.route("GET", "/hello",
                 test_http::reply({.status = 200, .headers = {{"X-Answer", "42"}}, .body = "hi!"}));
    // The query travels with the address and is recorded apart from the path.
    auto fetched = fetch_now(client, {.url = server.url("/hello?a=1")});
    ASSERT_TRUE(fetched) << fetched.error().display();
    EXPECT_EQ(fetched->status, 200u);
    EXPECT_EQ(fetched->body, "hi!");
    // The lookup ignores case: the server wrote the name as X-Answer.
    EXPECT_EQ(find_header(fetched->headers, "x-answer"), "42");
    auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "GET");
    EXPECT_EQ(recorded[0].query, "a=1");
    // A bodiless GET carries no Content-Type, since the client sends none of its own.
    EXPECT_FALSE(recorded[0].header("Content-Type"));
}

TEST_F(HttpClient, PostsABodyWithTheCallersHeaders) {
    Client agent = make_client({.user_agent = "ZUVO-Shell/0.9.0"});
    // Three million NUL bytes must arrive intact, and a field with an empty value must still be
    // sent.
    Request request{.method = "POST",
                    .url = server.url("/upload"),
                    .headers = {{"Content-Type", "application/octet-stream"}, {"X-Empty", ""}},
                    .body = std::string(3'000'000, '\0')};
    auto fetched = fetch_now(agent, request);
    ASSERT_TRUE(fetched) << fetched.error().display();
    // No route exists for POST /upload, so the answer is 404, yet the request is recorded in full.
    EXPECT_EQ(fetched->status, 404u);
    auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "POST");
    EXPECT_EQ(recorded[0].body_size, 3'000'000u);
    EXPECT_EQ(recorded[0].body, std::string(3'000'000, '\0'));
    EXPECT_EQ(recorded[0].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(recorded[0].header("User-Agent"), "ZUVO-Shell/0.9.0");
    EXPECT_EQ(recorded[0].header("X-Empty"), "");
    // No Expect field goes out even for this large body, so the upload does not wait for an
    // interim answer.
    EXPECT_FALSE(recorded[0].header("Expect"));
}

TEST_F(HttpClient, SendsNoContentTypeOfItsOwn) {
    auto fetched = fetch_now(client, {.method = "POST", .url = server.url("/"), .body = "x"});
    ASSERT_TRUE(fetched);
    auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_FALSE(recorded[0].header("Content-Type"));
    // A one-byte body is sent with its length and nothing else of the client's.
    EXPECT_EQ(recorded[0].header("Content-Length"), "1");
}

struct MethodCase {
    const char* method;
    // What the request carries; absent for the methods sent without a body.
    std::optional<std::string> body;
    // What the server must record: empty wherever no body was given.
    const char* recorded_body;
};

class HttpMethods : public HttpClient, public testing::WithParamInterface<MethodCase> {};

TEST_P(HttpMethods, ReachTheServerAsSent) {
    // Routing under "*" lets every method in the list reach the same handler.
    server.route("*", "/m", test_http::reply({.status = 200, .body = "answer"}));
    auto fetched = fetch_now(
        client, {.method = GetParam().method, .url = server.url("/m"), .body = GetParam().body});
    ASSERT_TRUE(fetched) << fetched.error().display();
    auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, GetParam().method);
    EXPECT_EQ(recorded[0].body, GetParam().recorded_body);
    // An answer to HEAD has no body even though the handler gives one, so the fetched body is
    // empty.
    EXPECT_EQ(fetched->body, std::string(GetParam().method) == "HEAD" ? "" : "answer");
}

// POST without a body still reaches the server, with an empty body recorded as for the other
// bodiless methods.
INSTANTIATE_TEST_SUITE_P(Methods, HttpMethods,
                         testing::Values(MethodCase{"GET", std::nullopt, ""},
                                         MethodCase{"POST", std::nullopt, ""},
                                         MethodCase{"PUT", "put body", "put body"},
                                         MethodCase{"PATCH", "patch body", "patch body"},
                                         MethodCase{"DELETE", std::nullopt, ""},
                                         MethodCase{"HEAD", std::nullopt, ""},
                                         MethodCase{"OPTIONS", std::nullopt, ""}));

TEST_F(HttpClient, PassesServerErrorsOnAsResponses) {
    // A server error is an ordinary response, not an HttpError: the fetch succeeds with the 503
    // and its body.
    server.route("GET", "/broken", test_http::reply({.status = 503, .body = "busy"}));
    auto fetched = fetch_now(client, {.url = server.url("/broken")});
    ASSERT_TRUE(fetched) << fetched.error().display();
    EXPECT_EQ(fetched->status, 503u);
    EXPECT_EQ(fetched->body, "busy");
}

TEST_F(HttpClient, ReadsAnEmptyAnswerAsAnEmptyBody) {
    // A 204 carries no body, and read_all returns the empty string rather than an error.
    server.route("GET", "/none", test_http::reply({.status = 204}));
    auto fetched = fetch_now(client, {.url = server.url("/none")});
    ASSERT_TRUE(fetched) << fetched.error().display();
    EXPECT_EQ(fetched->status, 204u);
    EXPECT_EQ(fetched->body, "");
}

TEST(HttpClientIpv6, ReachesTheIpv6Loopback) {
    // A server on ::1 checks that the client connects over IPv6 as well.
    test_http::Server server({.address = "::1"});
    server.route("GET", "/six", test_http::reply({.body = "six"}));
    auto fetched = fetch_now(make_client(), {.url = server.url("/six")});
    ASSERT_TRUE(fetched) << fetched.error().display();
    EXPECT_EQ(fetched->body, "six");
}

TEST_F(HttpClient, ReadsAChunkedBodyPieceByPiece) {
    server.route("GET", "/chunks", [](Exchange& ex) {
        // Three pieces 20 ms apart; the body has no length, so it is read until its end.
        return stream_pieces(ex, {"one ", "two ", "three"}, 20ms);
    });
    auto pieces = run([&]() -> asio::awaitable<std::vector<std::string>> {
        Request request{.url = server.url("/chunks")};
        auto response = co_await client.send(std::move(request));
        std::vector<std::string> seen;
        if (!response) {
            ADD_FAILURE() << response.error().display();
            co_return seen;
        }
        for (;;) {
            // Each wait is bounded by 5 s; an error ends the loop with a failure, and an empty
            // chunk means the body is done.
            auto chunk = co_await response->next_chunk(5s);
            if (!chunk) {
                ADD_FAILURE() << chunk.error().display();
                break;
            }
            if (chunk->empty()) {
                break;
            }
            // A chunk is valid only until the next call, so its bytes are copied into a string at
            // once.
            seen.emplace_back(reinterpret_cast<const char*>(chunk->data()), chunk->size());
        }
        co_return seen;
    });
    std::string joined;
    for (const auto& piece : pieces) {
        joined += piece;
    }
    EXPECT_EQ(joined, "one two three");
    EXPECT_GE(pieces.size(), 2u); // pauses between pieces keep them apart
}

TEST_F(HttpClient, RefusedConnectionNamesTheAddressAndTheSystemError) {
    // closed_port gives a port with no listener, so the connect is refused at once and the kind is
    // connect.
    std::string url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/x";
    auto fetched = fetch_now(client, {.url = url});
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().kind, ErrorKind::connect);
    EXPECT_EQ(fetched.error().display(),
              "error sending request for url (" + url +
                  "): error trying to connect: tcp connect error: Connection refused (os error "
                  "111)");
}

// A listening socket whose accept queue is full: further connection attempts stay unanswered,
// which is as close to an unreachable address as loopback gets.
class FullBacklog {
  public:
    // The acceptor listens but never accepts, and three connects fill its queue, so a later
    // attempt is left unanswered instead of refused.
    FullBacklog() : acceptor_(io_) {
        asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(endpoint.protocol());
        acceptor_.bind(endpoint);
        // A backlog of 0 asks for the smallest accept queue the system allows.
        acceptor_.listen(0);
        for (int i = 0; i < 3; ++i) {
            auto& socket = fillers_.emplace_back(io_);
            socket.open(asio::ip::tcp::v4());
            socket.non_blocking(true);
            // Asio's connect waits even on a non-blocking socket; the bare call does not.
            auto target = acceptor_.local_endpoint();
            [[maybe_unused]] int started = ::connect(socket.native_handle(), target.data(),
                                                     static_cast<socklen_t>(target.size()));
        }
        // The pause gives the three connects time to fill the queue before the test's own attempt.
        std::this_thread::sleep_for(100ms);
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/";
    }

  private:
    // io_ is declared before acceptor_ and fillers_, which are built on it, so it outlives them.
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::vector<asio::ip::tcp::socket> fillers_;
};

TEST_F(HttpClient, ConnectTimeOutEndsAnUnansweredConnection) {
    FullBacklog unanswered;
    // A 300 ms connect timeout against a 10 s whole-request timeout: the unanswered connect must
    // end by the first.
    Client patient = make_client({.connect_timeout = 300ms, .timeout = 10s});
    auto started = std::chrono::steady_clock::now();
    auto fetched = fetch_now(patient, {.url = unanswered.url()});
    ASSERT_FALSE(fetched);
    // Ending well under 5 s shows the connect timeout ended it, not the whole-request one.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(fetched.error().kind, ErrorKind::timeout);
    EXPECT_EQ(fetched.error().display(), "error sending request for url (" + unanswered.url() +
                                             "): error trying to connect: operation timed out");
}

// Nothing is sent for 3 s, longer than every timeout this handler is used with.
asio::awaitable<void> stall_before_head(Exchange& ex) {
    co_await ex.sleep(3s);
}

TEST_F(HttpClient, WholeRequestTimeOutCoversTheWaitForTheHead) {
    server.route("GET", "/stall", stall_before_head);
    // The 200 ms whole-request timeout runs out while the head is awaited; the connect timeout is
    // out of reach.
    Client hasty = make_client({.connect_timeout = 10s, .timeout = 200ms});
    auto fetched = fetch_now(hasty, {.url = server.url("/stall")});
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().kind, ErrorKind::timeout);
    // A timeout before the head names the address, unlike one during the body.
    EXPECT_EQ(fetched.error().display(),
              "error sending request for url (" + server.url("/stall") + "): operation timed out");
}

TEST_F(HttpClient, WholeRequestTimeOutCoversTheBody) {
    server.route("GET", "/slow", [](Exchange& ex) {
        // Five pieces 100 ms apart take about 500 ms, past the 250 ms timeout, so it runs out
        // after the head, during read_all.
        return stream_pieces(ex, {"a", "b", "c", "d", "e"}, 100ms);
    });
    Client hasty = make_client({.timeout = 250ms});
    auto fetched = fetch_now(hasty, {.url = server.url("/slow")});
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().kind, ErrorKind::timeout);
    EXPECT_EQ(fetched.error().display(), "request or response body error: operation timed out");
}

TEST_F(HttpClient, SendTimeOutEndsAnUnansweredRequest) {
    server.route("GET", "/stall", stall_before_head);
    auto started = std::chrono::steady_clock::now();
    auto sent = run([&]() -> asio::awaitable<std::expected<Response, HttpError>> {
        Request request{.url = server.url("/stall")};
        // The timeout given to send bounds the wait for the head, with the client's own timeouts
        // left at their defaults.
        auto response = co_await client.send(std::move(request), 200ms);
        co_return response;
    });
    ASSERT_FALSE(sent);
    // Under 2 s shows send did not sit out the handler's 3 s stall.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(sent.error().kind, ErrorKind::timeout);
    EXPECT_EQ(sent.error().display(),
              "error sending request for url (" + server.url("/stall") + "): operation timed out");
}

TEST_F(HttpClient, ReadAllTimeOutEndsAStalledBody) {
    server.route("GET", "/pause", [](Exchange& ex) {
        return stream_pieces(ex, {"first", "second"}, 3s);
    });
    auto started = std::chrono::steady_clock::now();
    auto outcome = run([&]() -> asio::awaitable<std::vector<std::string>> {
        Request request{.url = server.url("/pause")};
        // Two seconds is ample for the head, which comes at once; the first piece comes only after
        // 3 s.
        auto response = co_await client.send(std::move(request), 2s);
        if (!response) {
            co_return std::vector<std::string>{response.error().display()};
        }
        // The 200 ms wait runs out before the first piece, and ends the transfer with it.
        auto body = co_await response->read_all(body_limit, 200ms);
        // The transfer ended with the wait: nothing more can be read.
        auto after = co_await response->next_chunk(5s);
        co_return std::vector<std::string>{body ? *body : body.error().display(),
                                           after ? "chunk" : after.error().display()};
    });
    // Under 2 s shows neither the 3 s pause nor the 5 s chunk wait was sat out: the ended transfer
    // fails at once.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(outcome,
              (std::vector<std::string>{"request or response body error: operation timed out",
                                        "request or response body error: operation timed out"}));
}

// The pieces come a second apart, far past the 50 ms waits below, so a busy
// machine running the test late cannot let the first piece in before them.
TEST_F(HttpClient, ChunkTimeOutEndsOnlyThatWait) {
    server.route("GET", "/pause", [](Exchange& ex) {
        return stream_pieces(ex, {"first", "second"}, 1s);
    });
    auto outcome = run([&]() -> asio::awaitable<std::vector<std::string>> {
        std::vector<std::string> seen;
        Request request{.url = server.url("/pause")};
        auto response = co_await client.send(std::move(request));
        if (!response) {
            co_return seen;
        }
        // This 50 ms wait ends long before the first piece arrives, and ends only the wait.
        auto early = co_await response->next_chunk(50ms);
        seen.push_back(early ? "chunk" : early.error().display());
        // The later waits still get both pieces, perhaps split or joined, so they are compared as
        // one text.
        for (;;) {
            auto chunk = co_await response->next_chunk(5s);
            if (!chunk || chunk->empty()) {
                break;
            }
            seen.emplace_back(reinterpret_cast<const char*>(chunk->data()), chunk->size());
        }
        co_return seen;
    });
    ASSERT_GE(outcome.size(), 1u);
    EXPECT_EQ(outcome[0], "request or response body error: operation timed out");
    std::string rest;
    for (std::size_t i = 1; i < outcome.size(); ++i) {
        rest += outcome[i];
    }
    EXPECT_EQ(rest, "firstsecond");
}

TEST_F(HttpClient, ACancelledChunkWaitLeavesTheBodyReadable) {
    server.route("GET", "/pause", [](Exchange& ex) {
        return stream_pieces(ex, {"first", "second"}, 1s);
    });
    using namespace asio::experimental::awaitable_operators;
    auto outcome = run([&]() -> asio::awaitable<std::string> {
        Request request{.url = server.url("/pause")};
        auto response = co_await client.send(std::move(request));
        if (!response) {
            co_return response.error().display();
        }
        asio::steady_timer timer(co_await asio::this_coro::executor, 50ms);
        auto chunk_done = response->next_chunk();
        auto timer_done = timer.async_wait(asio::use_awaitable);
        // The || operator cancels the loser: index 1 means the timer won and the pending
        // next_chunk was cancelled.
        auto winner = co_await (std::move(chunk_done) || std::move(timer_done));
        if (winner.index() != 1) {
            co_return "the chunk came first";
        }
        // After the cancelled wait, read_all still gets both pieces, nothing lost.
        auto rest = co_await response->read_all(body_limit);
        co_return rest.value_or(rest.error().display());
    });
    EXPECT_EQ(outcome, "firstsecond");
}

asio::awaitable<void> cut_mid_body(Exchange& ex) {
    // The head promises 100 bytes, but only twenty follow before the close.
    test_http::Headers headers{{"Content-Length", "100"}};
    bool sent = co_await ex.send_head(200, std::move(headers));
    if (sent) {
        sent = co_await ex.send_body("only twenty bytes...");
    }
    ex.close();
}

asio::awaitable<void> close_before_head(Exchange& ex) {
    // The connection closes before any byte is written, so no head ever arrives.
    ex.close();
    co_return;
}

TEST_F(HttpClient, ConnectionClosedMidBodyFailsTheBody) {
    server.route("GET", "/cut", cut_mid_body);
    auto fetched = fetch_now(client, {.url = server.url("/cut")});
    ASSERT_FALSE(fetched);
    // A cut after the head is a body error and its message names no address.
    EXPECT_EQ(fetched.error().kind, ErrorKind::body);
    EXPECT_EQ(fetched.error().display(), "request or response body error: error reading a body "
                                         "from connection: end of file before message completed");
}

TEST_F(HttpClient, ConnectionClosedBeforeTheHeadFailsTheRequest) {
    server.route("GET", "/gone", close_before_head);
    auto fetched = fetch_now(client, {.url = server.url("/gone")});
    ASSERT_FALSE(fetched);
    // A close before the head fails the send itself, as a request error naming the address.
    EXPECT_EQ(fetched.error().kind, ErrorKind::request);
    EXPECT_EQ(fetched.error().display(), "error sending request for url (" + server.url("/gone") +
                                             "): connection closed before message completed");
}

TEST_F(HttpClient, FollowsRedirectsToTheFinalAnswer) {
    // POST /old answers 303, so the client goes on with GET /mid, whose 302 leads on to /new.
    server.route("POST", "/old",
                 test_http::reply({.status = 303, .headers = {{"Location", "/mid"}}}));
    server.route("GET", "/mid",
                 test_http::reply({.status = 302, .headers = {{"Location", "/new"}}}));
    server.route("GET", "/new", test_http::reply({.status = 200, .body = "arrived"}));
    auto outcome = run([&]() -> asio::awaitable<std::string> {
        Request request{.method = "POST", .url = server.url("/old"), .body = "form"};
        auto response = co_await client.send(std::move(request));
        if (!response) {
            co_return response.error().display();
        }
        auto body = co_await response->read_all(body_limit);
        // url() is the address that gave the final answer, after both redirects.
        co_return std::to_string(response->status()) + " " + response->url() + " " +
            body.value_or("");
    });
    EXPECT_EQ(outcome, "200 " + server.url("/new") + " arrived");
    auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 3u);
    // The third and last request, to /new, is a GET although the first was a POST.
    EXPECT_EQ(recorded[2].method, "GET");
}

TEST_F(HttpClient, StopsAfterTenRedirects) {
    server.route("GET", "/loop",
                 test_http::reply({.status = 302, .headers = {{"Location", "/loop"}}}));
    auto fetched = fetch_now(client, {.url = server.url("/loop")});
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().kind, ErrorKind::redirect);
    EXPECT_EQ(fetched.error().display(),
              "error following redirect for url (" + server.url("/loop") + "): too many redirects");
    // Eleven requests: the first plus ten followed redirects; the eleventh 302 is where the client
    // gives up.
    EXPECT_EQ(server.request_count(), 11u);
}

TEST_F(HttpClient, RefusesRedirectsToOtherSchemes) {
    server.route(
        "GET", "/away",
        test_http::reply({.status = 302, .headers = {{"Location", "file:///etc/passwd"}}}));
    auto fetched = fetch_now(client, {.url = server.url("/away")});
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().kind, ErrorKind::redirect);
}

TEST_F(HttpClient, PassesAnAnswerWithoutLocationOnAsItIs) {
    // A 301 without Location is handed back as the answer, with its own body.
    server.route("GET", "/nowhere", test_http::reply({.status = 301, .body = "moved?"}));
    auto fetched = fetch_now(client, {.url = server.url("/nowhere")});
    ASSERT_TRUE(fetched) << fetched.error().display();
    EXPECT_EQ(fetched->status, 301u);
    EXPECT_EQ(fetched->body, "moved?");
}

// Field lines of a head as the server writes them (a value may hold line breaks of its own),
// and the fields the response then has.
struct HeadCase {
    const char* name;
    // Values may hold CR LF and blanks, which the server writes as continuation lines of the
    // field.
    test_http::Headers sent;
    // The name and value pairs the response must have, in order, Content-Length left out.
    std::vector<std::pair<std::string, std::string>> fields;
    friend std::ostream& operator<<(std::ostream& out, const HeadCase& c) { return out << c.name; }
};
class ReceivedFields : public HttpClient, public testing::WithParamInterface<HeadCase> {};

TEST_P(ReceivedFields, AreTheFieldsOfTheHeadAsHttpReadsThem) {
    server.route("GET", "/head", test_http::reply({.headers = GetParam().sent, .body = "fine"}));
    auto fetched = fetch_now(client, {.url = server.url("/head")});
    ASSERT_TRUE(fetched) << fetched.error().display();
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& field : fetched->headers) {
        // Content-Length is left out of the comparison, so each case lists only the fields it
        // sends.
        if (field.name != "Content-Length") {
            fields.emplace_back(field.name, field.value);
        }
    }
    EXPECT_EQ(fields, GetParam().fields);
    EXPECT_EQ(fetched->body, "fine");
}
// Folds join with one space, so "first" and "second" read as "first second"; a fold of nothing
// adds nothing; a name that is no token loses its folds too; a lone CR reads as a blank.
INSTANTIATE_TEST_SUITE_P(
    Heads, ReceivedFields,
    testing::Values(
        HeadCase{"a_folded_value_continues_its_field",
                 {{"X-Note", "first\r\n   second"}, {"X-After", "1"}},
                 {{"X-Note", "first second"}, {"X-After", "1"}}},
        HeadCase{"a_folded_line_is_no_field_of_its_own",
                 {{"X-Note", "a\r\n\tLocation: http://elsewhere.test/"}},
                 {{"X-Note", "a Location: http://elsewhere.test/"}}},
        HeadCase{"a_fold_of_nothing_does_not_end_the_head",
                 {{"X-First", "1\r\n "}, {"Content-Type", "text/plain"}},
                 {{"X-First", "1"}, {"Content-Type", "text/plain"}}},
        HeadCase{"names_that_are_no_tokens_are_dropped_with_their_folds",
                 {{"Bad Name", "x\r\n y"}, {"", "empty"}, {"X-Blank ", "a"}, {"X-Kept", "1"}},
                 {{"X-Kept", "1"}}},
        HeadCase{"a_carriage_return_inside_a_value_is_a_blank",
                 {{"X-Return", "a\rb"}},
                 {{"X-Return", "a b"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClient, AFoldedLocationIsNotFollowed) {
    // Only a Location line's own value redirects; the answer itself is the response.
    server.route("GET", "/moved",
                 test_http::reply({.status = 302,
                                   .headers = {{"Location", "\r\n " + server.url("/new")}},
                                   .body = "here"}));
    // /new is routed, so a followed redirect would answer "elsewhere"; the 302 with body "here"
    // shows it was not followed.
    server.route("GET", "/new", test_http::reply({.body = "elsewhere"}));
    auto fetched = fetch_now(client, {.url = server.url("/moved")});
    ASSERT_TRUE(fetched) << fetched.error().display();
    EXPECT_EQ(fetched->status, 302u);
    EXPECT_EQ(fetched->body, "here");
}

// A 302 whose Location holds only white space as C counts it (a vertical tab, a form
// feed), its body held back until the client has the head.
asio::awaitable<void> blank_redirect(Exchange& ex, const std::atomic<bool>& head_arrived) {
    // A vertical tab and a form feed count as white space to C but are not the blanks a field
    // value is trimmed of.
    test_http::Headers headers{{"Location", "\v\f"}};
    bool sent = co_await ex.send_head(302, std::move(headers));
    // The body waits, polling every 10 ms, until the test has the head, so the response must be
    // handed over at its head.
    while (sent && !head_arrived) {
        co_await ex.sleep(10ms);
    }
    if (sent) {
        co_await ex.send_body("here");
    }
}

// curl follows no such Location: the head of that answer is the response, there before any
// of its body.
TEST_F(HttpClient, AWhiteSpaceLocationIsNotFollowed) {
    std::atomic<bool> head_arrived = false;
    server.route("GET", "/moved", [&](Exchange& ex) { return blank_redirect(ex, head_arrived); });
    auto outcome = run([&]() -> asio::awaitable<std::string> {
        Request request{.url = server.url("/moved")};
        auto response = co_await client.send(std::move(request), 20s);
        if (!response) {
            co_return response.error().display();
        }
        // Set only after send has returned; the handler on the server's side then sends the body,
        // so the flag is atomic.
        head_arrived = true;
        auto body = co_await response->read_all(body_limit);
        co_return std::to_string(response->status()) + " " + body.value_or(body.error().display());
    });
    EXPECT_EQ(outcome, "302 here");
}

// Streams zero bytes until the client goes away; reports how far it got. The counts are
// shared with the server's handler, which may still run after the test's body has ended.
struct EndlessBody {
    struct Progress {
        // Both counters are read by the test while the handler updates them on the server's side.
        std::atomic<std::uint64_t> sent = 0;
        std::atomic<bool> peer_gone = false;
    };
    // The handler holds its own copy of this pointer, so the counts live on after the test's body
    // ends.
    std::shared_ptr<Progress> progress = std::make_shared<Progress>();

    test_http::Handler handler() const {
        return [progress = progress](Exchange& ex) { return stream(progress, ex); };
    }
    static asio::awaitable<void> stream(std::shared_ptr<Progress> progress, Exchange& ex) {
        test_http::Headers headers;
        bool ok = co_await ex.send_head(200, std::move(headers));
        std::string block(64 * 1024, '\0');
        // At most 1 GiB in 64 KiB blocks, so a transfer that never pauses or ends still stops.
        while (ok && progress->sent < 1024u * 1024 * 1024) {
            ok = co_await ex.send_body(block);
            if (ok) {
                progress->sent += block.size();
            }
        }
        // peer_gone is set only when a send failed, not when the 1 GiB bound ended the loop.
        progress->peer_gone = !ok;
    }
};

TEST_F(HttpClient, PausesTheTransferWhileNobodyReads) {
    EndlessBody endless;
    server.route("GET", "/endless", endless.handler());
    auto sent_while_idle = run([&]() -> asio::awaitable<std::uint64_t> {
        Request request{.url = server.url("/endless")};
        auto response = co_await client.send(std::move(request));
        if (!response) {
            co_return 0;
        }
        // One chunk is taken, then nothing is read for 500 ms while the server keeps trying to
        // send.
        auto chunk = co_await response->next_chunk(5s);
        asio::steady_timer idle(co_await asio::this_coro::executor, 500ms);
        co_await idle.async_wait(asio::use_awaitable);
        co_return endless.progress->sent.load();
    });
    // Socket buffers and the client's two chunk buffers, not the whole body.
    EXPECT_GT(sent_while_idle, 0u);
    // 64 MiB is far below the 1 GiB the server would send if the transfer kept running unread.
    EXPECT_LT(sent_while_idle, 64u * 1024 * 1024);
}

TEST_F(HttpClient, DroppingAResponseEndsItsTransfer) {
    EndlessBody endless;
    server.route("GET", "/endless", endless.handler());
    run([&]() -> asio::awaitable<void> {
        Request request{.url = server.url("/endless")};
        auto response = co_await client.send(std::move(request));
        if (response) {
            auto chunk = co_await response->next_chunk(5s);
            // drop cancels the transfer; the next read then fails, and the server's sends start to
            // fail, setting peer_gone.
            response->drop();
            auto after = co_await response->next_chunk(5s);
            EXPECT_FALSE(after);
        }
    });
    // Up to 100 waits of 20 ms, about 2 s, for the server's handler to see the client has gone.
    for (int i = 0; i < 100 && !endless.progress->peer_gone; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(endless.progress->peer_gone);
    EXPECT_LT(endless.progress->sent.load(), 1024u * 1024 * 1024);
}

// An empty answer has ended with its head (as an upload's answer does): dropping it is done on
// the caller's side, and the connection still goes back for the next request.
TEST_F(HttpClient, DroppingAnAnswerThatEndedWithItsHeadKeepsTheConnection) {
    server.route("GET", "/short", test_http::reply({.status = 200}));
    run([&]() -> asio::awaitable<void> {
        for (int i = 0; i < 3; ++i) {
            Request request{.url = server.url("/short")};
            auto response = co_await client.send(std::move(request));
            EXPECT_TRUE(response) << response.error().display();
            if (!response) {
                co_return;
            }
            // A 200 with an empty body has ended with its head, so drop posts nothing to the
            // network thread.
            response->drop();
            auto after = co_await response->read_all(body_limit);
            EXPECT_FALSE(after);
        }
    });
    EXPECT_EQ(server.requests().size(), 3u);
    // One connection for all three requests shows dropping an answer that ended with its head
    // leaves its connection for reuse.
    EXPECT_EQ(server.connections_accepted(), 1u);
}

TEST_F(HttpClient, ABodyOverItsLimitFails) {
    server.route("GET", "/big",
                 test_http::reply({.status = 200, .body = std::string(100'000, 'x')}));
    auto outcome = run([&]() -> asio::awaitable<std::expected<std::string, HttpError>> {
        Request request{.url = server.url("/big")};
        auto response = co_await client.send(std::move(request));
        if (!response) {
            co_return std::unexpected(response.error());
        }
        // 100000 bytes against a limit of 1000: read_all fails with kind body and names the limit.
        auto body = co_await response->read_all(1000);
        co_return body;
    });
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, ErrorKind::body);
    EXPECT_EQ(outcome.error().display(),
              "request or response body error: the body is longer than the limit of 1000 bytes");
}

TEST_F(HttpClient, ATimerRacedWithTheHeadWinsAndCancelsTheRequest) {
    server.route("GET", "/stall", stall_before_head);
    using namespace asio::experimental::awaitable_operators;
    auto started = std::chrono::steady_clock::now();
    auto timer_won = run([&]() -> asio::awaitable<bool> {
        asio::steady_timer timer(co_await asio::this_coro::executor, 100ms);
        Request request{.url = server.url("/stall")};
        auto request_done = client.send(std::move(request));
        auto timer_done = timer.async_wait(asio::use_awaitable);
        // The timer wins after 100 ms and || cancels the pending send; under 2 s shows the 3 s
        // stall was not awaited.
        auto winner = co_await (std::move(request_done) || std::move(timer_done));
        co_return winner.index() == 1;
    });
    EXPECT_TRUE(timer_won);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(HttpClient, ServesManyRequestsAtOnce) {
    // Each answer echoes its request's query, so answer i must be the decimal text of i.
    server.route("GET", "/n",
                 [](Exchange& ex) { return stream_pieces(ex, {ex.request().query}, 10ms); });
    // Four threads run 64 coroutines over one shared client, so sends come from several threads at
    // once.
    asio::thread_pool pool(4);
    std::vector<std::future<std::string>> answers;
    for (int i = 0; i < 64; ++i) {
        answers.push_back(asio::co_spawn(
            pool,
            [&, i]() -> asio::awaitable<std::string> {
                Request request{.url = server.url("/n?" + std::to_string(i))};
                auto fetched = co_await fetch(client, std::move(request));
                co_return fetched ? fetched->body : fetched.error().display();
            },
            asio::use_future));
    }
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(answers[i].get(), std::to_string(i));
    }
}

TEST_F(HttpClient, KeepsTheConnectionBetweenRequests) {
    server.route("GET", "/", test_http::reply({.body = "again"}));
    for (int i = 0; i < 3; ++i) {
        auto fetched = fetch_now(client, {.url = server.url("/")});
        ASSERT_TRUE(fetched);
    }
    // Three fetches one after another on one client share a single connection.
    EXPECT_EQ(server.connections_accepted(), 1u);
}

TEST_F(HttpClient, ARequestThatMayNotReuseItsConnectionClosesIt) {
    server.route("GET", "/", test_http::reply({.body = "once"}));
    for (int i = 0; i < 3; ++i) {
        auto fetched = fetch_now(client, {.url = server.url("/"), .reuse_connection = false});
        ASSERT_TRUE(fetched);
    }
    // With reuse_connection false, each request closes its connection, so each of the three opens
    // a new one.
    EXPECT_EQ(server.connections_accepted(), 3u);
}

TEST_F(HttpClient, AResponseOutlivesItsClient) {
    server.route("GET", "/later", [](Exchange& ex) {
        return stream_pieces(ex, {"still ", "here"}, 50ms);
    });
    auto body = run([&]() -> asio::awaitable<std::string> {
        std::optional<Client> short_lived = make_client();
        Request request{.url = server.url("/later")};
        auto response = co_await short_lived->send(std::move(request));
        // The client is destroyed while the body still streams; the response's own engine pointer
        // keeps the transfer going.
        short_lived.reset();
        if (!response) {
            co_return response.error().display();
        }
        auto all = co_await response->read_all(body_limit);
        co_return all.value_or("failed");
    });
    EXPECT_EQ(body, "still here");
}

TEST_F(HttpClient, GoesThroughTheProxyOfTheEnvironment) {
    // The loopback server plays the proxy: the request reaches it in absolute form and the
    // named host is never looked up.
    server.route("GET", "http://zuvo.invalid/via-proxy", test_http::reply({.body = "proxied"}));
    ::setenv("http_proxy", server.url("").c_str(), 1);
    // The client was made before http_proxy was set, yet this request goes through the proxy that
    // variable names.
    auto fetched = fetch_now(client, {.url = "http://zuvo.invalid/via-proxy"});
    ::unsetenv("http_proxy");
    ASSERT_TRUE(fetched) << fetched.error().display();
    EXPECT_EQ(fetched->body, "proxied");
}

TEST_F(HttpClient, GoesThroughTheProxyOfItsOptionsInsteadOfTheEnvironments) {
    test_http::Server other;
    server.route("GET", "http://zuvo.invalid/named", test_http::reply({.body = "named"}));
    ::setenv("http_proxy", other.url("").c_str(), 1);
    // The proxy option overrides http_proxy: the other server, which the environment names, gets
    // no request.
    auto named = Client::create({.proxy = server.url("")});
    ASSERT_TRUE(named);
    auto fetched = fetch_now(*named, {.url = "http://zuvo.invalid/named"});
    ::unsetenv("http_proxy");
    ASSERT_TRUE(fetched) << fetched.error().display();
    EXPECT_EQ(fetched->body, "named");
    EXPECT_EQ(other.request_count(), 0u);
}

TEST_F(HttpClient, EmptyProxyOptionGoesDirectlyWhateverTheEnvironmentSays) {
    test_http::Server proxy;
    server.route("GET", "/direct", test_http::reply({.body = "direct"}));
    ::setenv("http_proxy", proxy.url("").c_str(), 1);
    // An empty proxy string means no proxy at all, whatever http_proxy names.
    auto direct = Client::create({.proxy = ""});
    ASSERT_TRUE(direct);
    auto fetched = fetch_now(*direct, {.url = server.url("/direct")});
    ::unsetenv("http_proxy");
    ASSERT_TRUE(fetched) << fetched.error().display();
    EXPECT_EQ(fetched->body, "direct");
    EXPECT_EQ(proxy.request_count(), 0u);
}

struct BuilderCase {
    Request request;
    const char* text;
};

class HttpBuilderErrors : public HttpClient, public testing::WithParamInterface<BuilderCase> {};

TEST_P(HttpBuilderErrors, AreReportedBeforeAnythingIsSent) {
    // No route is needed: each request fails before anything reaches the server.
    auto fetched = fetch_now(client, GetParam().request);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().kind, ErrorKind::builder);
    EXPECT_EQ(fetched.error().display(), GetParam().text);
}

// The scheme case names the address; an address without a scheme cannot be parsed, so its message
// has none; a blank in the method and a CR LF in a value are the errors check_fields reports.
INSTANTIATE_TEST_SUITE_P(
    Requests, HttpBuilderErrors,
    testing::Values(
        BuilderCase{{.url = "ftp://127.0.0.1/file"},
                    "builder error for url (ftp://127.0.0.1/file): URL scheme is not allowed"},
        BuilderCase{{.url = "/relative"}, "builder error: invalid URL (/relative): Bad scheme"},
        BuilderCase{{.method = "GE T", .url = "http://127.0.0.1/"},
                    "builder error for url (http://127.0.0.1/): invalid HTTP method"},
        BuilderCase{{.url = "http://127.0.0.1/", .headers = {{"X-Bad", "a\r\nInjected: 1"}}},
                    "builder error for url (http://127.0.0.1/): invalid HTTP header"}));

} // namespace
} // namespace zuvo::http

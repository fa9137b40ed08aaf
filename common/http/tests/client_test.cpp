// The client against real HTTP servers on loopback.
#include "common/http/client.hpp"
#include "tools/http-server/server.hpp"

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>
#include <thread>

namespace zuvo::http {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test_http::Exchange;

constexpr std::size_t body_limit = 64 * 1024 * 1024;

// Runs one coroutine to its end on a fresh I/O context of the test's thread.
template <class MakeTask> auto run(MakeTask make_task) {
    asio::io_context io;
    auto future = asio::co_spawn(io, make_task(), asio::use_future);
    io.run();
    return future.get();
}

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
    auto response = co_await client.send(std::move(request));
    if (!response) {
        co_return std::unexpected(response.error());
    }
    auto body = co_await response->read_all(body_limit);
    if (!body) {
        co_return std::unexpected(body.error());
    }
    co_return Fetched{response->status(), response->headers(), std::move(*body)};
}

std::expected<Fetched, HttpError> fetch_now(const Client& client, Request request) {
    return run([&] { return fetch(client, request); });
}

// A port on loopback where nothing listens.
std::uint16_t closed_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

asio::awaitable<void> stream_pieces(Exchange& ex, std::vector<std::string> pieces,
                                    std::chrono::milliseconds pause) {
    test_http::Headers headers;
    bool sent = co_await ex.send_head(200, std::move(headers));
    for (const auto& piece : pieces) {
        if (!sent) {
            break;
        }
        co_await ex.sleep(pause);
        sent = co_await ex.send_body(piece);
    }
}

class HttpClient : public testing::Test {
  protected:
    test_http::Server server;
    Client client = make_client();
};

TEST_F(HttpClient, GetsStatusHeadersAndBody) {
    server.route("GET", "/hello",
                 test_http::reply({.status = 200, .headers = {{"X-Answer", "42"}}, .body = "hi!"}));
    auto fetched = fetch_now(client, {.url = server.url("/hello?a=1")});
    ASSERT_TRUE(fetched) << fetched.error().display();
    EXPECT_EQ(fetched->status, 200u);
    EXPECT_EQ(fetched->body, "hi!");
    EXPECT_EQ(find_header(fetched->headers, "x-answer"), "42");
    auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "GET");
    EXPECT_EQ(recorded[0].query, "a=1");
    EXPECT_FALSE(recorded[0].header("Content-Type"));
}

TEST_F(HttpClient, PostsABodyWithTheCallersHeaders) {
    Client agent = make_client({.user_agent = "ZUVO-Shell/0.9.0"});
    Request request{.method = "POST",
                    .url = server.url("/upload"),
                    .headers = {{"Content-Type", "application/octet-stream"}, {"X-Empty", ""}},
                    .body = std::string(3'000'000, '\0')};
    auto fetched = fetch_now(agent, request);
    ASSERT_TRUE(fetched) << fetched.error().display();
    EXPECT_EQ(fetched->status, 404u);
    auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "POST");
    EXPECT_EQ(recorded[0].body_size, 3'000'000u);
    EXPECT_EQ(recorded[0].body, std::string(3'000'000, '\0'));
    EXPECT_EQ(recorded[0].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(recorded[0].header("User-Agent"), "ZUVO-Shell/0.9.0");
    EXPECT_EQ(recorded[0].header("X-Empty"), "");
    EXPECT_FALSE(recorded[0].header("Expect"));
}

TEST_F(HttpClient, SendsNoContentTypeOfItsOwn) {
    auto fetched = fetch_now(client, {.method = "POST", .url = server.url("/"), .body = "x"});
    ASSERT_TRUE(fetched);
    auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_FALSE(recorded[0].header("Content-Type"));
    EXPECT_EQ(recorded[0].header("Content-Length"), "1");
}

struct MethodCase {
    const char* method;
    std::optional<std::string> body;
    const char* recorded_body;
};

class HttpMethods : public HttpClient, public testing::WithParamInterface<MethodCase> {};

TEST_P(HttpMethods, ReachTheServerAsSent) {
    server.route("*", "/m", test_http::reply({.status = 200, .body = "answer"}));
    auto fetched = fetch_now(
        client, {.method = GetParam().method, .url = server.url("/m"), .body = GetParam().body});
    ASSERT_TRUE(fetched) << fetched.error().display();
    auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, GetParam().method);
    EXPECT_EQ(recorded[0].body, GetParam().recorded_body);
    EXPECT_EQ(fetched->body, std::string(GetParam().method) == "HEAD" ? "" : "answer");
}

INSTANTIATE_TEST_SUITE_P(Methods, HttpMethods,
                         testing::Values(MethodCase{"GET", std::nullopt, ""},
                                         MethodCase{"POST", std::nullopt, ""},
                                         MethodCase{"PUT", "put body", "put body"},
                                         MethodCase{"PATCH", "patch body", "patch body"},
                                         MethodCase{"DELETE", std::nullopt, ""},
                                         MethodCase{"HEAD", std::nullopt, ""},
                                         MethodCase{"OPTIONS", std::nullopt, ""}));

TEST_F(HttpClient, PassesServerErrorsOnAsResponses) {
    server.route("GET", "/broken", test_http::reply({.status = 503, .body = "busy"}));
    auto fetched = fetch_now(client, {.url = server.url("/broken")});
    ASSERT_TRUE(fetched) << fetched.error().display();
    EXPECT_EQ(fetched->status, 503u);
    EXPECT_EQ(fetched->body, "busy");
}

TEST_F(HttpClient, ReadsAChunkedBodyPieceByPiece) {
    server.route("GET", "/chunks", [](Exchange& ex) {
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
            auto chunk = co_await response->next_chunk(5s);
            if (!chunk) {
                ADD_FAILURE() << chunk.error().display();
                break;
            }
            if (chunk->empty()) {
                break;
            }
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
    std::string url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/x";
    auto fetched = fetch_now(client, {.url = url});
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().kind, ErrorKind::connect);
    EXPECT_EQ(fetched.error().display(),
              "error sending request for url (" + url +
                  "): error trying to connect: tcp connect error: Connection refused (os error "
                  "111)");
}

} // namespace
} // namespace zuvo::http

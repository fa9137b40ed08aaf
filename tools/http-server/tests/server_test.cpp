// The server spoken to over a plain blocking socket, so that its framing is checked byte for byte.
#include "tools/http-server/server.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>
#include <thread>

namespace zuvo::test_http {
namespace {

using namespace std::chrono_literals;

// Sends raw request bytes and reads until the server closes the connection.
std::string exchange_raw(const Server& server, std::string_view bytes) {
    // Each call gets its own io_context and connection, so consecutive calls never share a socket.
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), server.port()});
    asio::write(socket, asio::buffer(bytes));
    std::string answer;
    boost::system::error_code ec;
    // The read ends only when the server closes the connection. The error code takes the
    // end-of-file that would otherwise throw. Every request sent through here must therefore make
    // the server close, either with "Connection: close" or with a body left short.
    asio::read(socket, asio::dynamic_buffer(answer), ec);
    return answer;
}

TEST(TestHttpServer, AnswersAFixedResponseWithItsLength) {
    Server server;
    server.route("GET", "/hello",
                 reply({.status = 200, .headers = {{"X-Test", "1"}}, .body = "hi"}));
    auto answer =
        exchange_raw(server, "GET /hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // The route's own header comes first and Content-Length: 2 is appended after it, because the
    // body "hi" is 2 bytes and no header framed it.
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nX-Test: 1\r\nContent-Length: 2\r\n\r\nhi");
}

TEST(TestHttpServer, UnknownRoutesAnswerNotFound) {
    Server server;
    auto answer = exchange_raw(server, "GET /nothing HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 404 Not Found\r\n")) << answer;
}

TEST(TestHttpServer, StreamsChunksWhenNoLengthIsGiven) {
    Server server;
    server.route("GET", "/stream", [](Exchange& ex) -> asio::awaitable<void> {
        // The empty header list gives no Content-Length, so the head gets "Transfer-Encoding:
        // chunked".
        co_await ex.send_head(200, {});
        co_await ex.send_body("abc");
        co_await ex.sleep(10ms);
        co_await ex.send_body("0123456789abcdef!");
    });
    auto answer = exchange_raw(server, "GET /stream HTTP/1.1\r\nConnection: close\r\n\r\n");
    // Chunk sizes are hex. "abc" is 3 bytes, giving "3", and the 17-byte second piece gives "11".
    // The closing "0\r\n\r\n" comes from finish, which is run for the handler after it returns.
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "3\r\nabc\r\n11\r\n0123456789abcdef!\r\n0\r\n\r\n");
}

TEST(TestHttpServer, RecordsRequestsWithTheirBodies) {
    Server server;
    // The target splits at the first "?" and "%20" stays encoded in the query. The header sent as
    // "  value " is expected back as "value", so surrounding spaces are dropped.
    exchange_raw(server, "POST /up/load?a=1&b=%20 HTTP/1.1\r\nContent-Length: 5\r\n"
                         "X-Name:  value \r\nConnection: close\r\n\r\nhello");
    // The chunk extension ";ext=1" is ignored: chunks of 2 and 3 bytes join to "abcde".
    exchange_raw(server, "PUT /chunked HTTP/1.1\r\nTransfer-Encoding: chunked\r\n"
                         "Connection: close\r\n\r\n2\r\nab\r\n3;ext=1\r\ncde\r\n0\r\n\r\n");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/up/load");
    EXPECT_EQ(requests[0].query, "a=1&b=%20");
    EXPECT_EQ(requests[0].header("x-name"), "value");
    EXPECT_EQ(requests[0].body, "hello");
    EXPECT_EQ(requests[1].body, "abcde");
    // The counter spans the whole server: 5 bytes from each request gives 10.
    EXPECT_EQ(server.body_bytes_received(), 10u);
}

TEST(TestHttpServer, CountsBodiesBeyondTheRecordedPart) {
    // With a limit of 4, only "0123" is kept, while body_size still counts all 10 bytes.
    Server server({.max_recorded_body = 4});
    exchange_raw(server, "POST / HTTP/1.1\r\nContent-Length: 10\r\nConnection: close\r\n\r\n"
                         "0123456789");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "0123");
    EXPECT_EQ(requests[0].body_size, 10u);
}

TEST(TestHttpServer, KeepsTheConnectionForTheNextRequest) {
    Server server;
    server.route("GET", "/*", reply({.body = "x"}));
    auto answer =
        exchange_raw(server, "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx"
                      "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx");
    EXPECT_EQ(server.connections_accepted(), 1u);
}

TEST(TestHttpServer, ClosesWhenTheHandlerCutsTheBodyShort) {
    Server server;
    server.route("GET", "/cut", [](Exchange& ex) -> asio::awaitable<void> {
        // The headers are built in a variable rather than inside the co_await.
        Headers headers{{"Content-Length", "100"}};
        co_await ex.send_head(200, std::move(headers));
        co_await ex.send_body("only this");
    });
    // No "Connection: close" is sent here. The server closes because the handler returned after 9
    // of the 100 declared bytes; without that close, exchange_raw would block.
    auto answer = exchange_raw(server, "GET /cut HTTP/1.1\r\n\r\n");
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
}

TEST(TestHttpServer, AnswersContinueBeforeReadingTheBody) {
    Server server;
    auto answer = exchange_raw(server, "POST /x HTTP/1.1\r\nExpect: 100-continue\r\n"
                                       "Content-Length: 2\r\nConnection: close\r\n\r\nok");
    // "100 Continue" goes out before the body is read, then the route lookup fails and the server
    // answers 404.
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404")) << answer;
}

TEST(TestHttpServer, RefusesAddressesOutsideLoopback) {
    EXPECT_THROW(Server({.address = "0.0.0.0"}), std::invalid_argument);
}

TEST(TestHttpServer, ServesOnIpv6Loopback) {
    Server server({.address = "::1"});
    EXPECT_EQ(server.url("/x"), "http://[::1]:" + std::to_string(server.port()) + "/x");
}

TEST(TestHttpServer, WaitsForRequests) {
    Server server;
    EXPECT_FALSE(server.wait_for_requests(1, 10ms));
    // exchange_raw blocks, so the client runs on its own thread while this thread waits.
    std::thread client(
        [&] { exchange_raw(server, "GET / HTTP/1.1\r\nConnection: close\r\n\r\n"); });
    EXPECT_TRUE(server.wait_for_requests(1, 5s));
    client.join();
}

} // namespace
} // namespace zuvo::test_http

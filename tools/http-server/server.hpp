// A small HTTP/1.1 server on loopback for tests and test peers.
//
// The server binds 127.0.0.1 (or ::1) on a free port (or the one asked for), runs its own I/O
// thread and stops in its destructor. Routes map a method and a path to a handler coroutine that
// answers through an `Exchange`: a whole answer at once, or a head and then body pieces with pauses
// in between, stalls, trickles and connections closed mid-body. Every request is recorded for
// assertions.
//
//     zuvo::test_http::Server server;
//     server.route("GET", "/hello", zuvo::test_http::reply({.status = 200, .body = "hi"}));
//     server.route("GET", "/slow", [](zuvo::test_http::Exchange& ex) -> asio::awaitable<void> {
//         co_await ex.send_head(200, {});          // no Content-Length given: chunked framing
//         for (int i = 0; i < 3; ++i) {
//             co_await ex.send_body("piece");
//             co_await ex.sleep(std::chrono::milliseconds(100));
//         }
//     });
//     server.route("POST", "/files/*", ...);       // a path ending in "*" matches by prefix
//     std::string address = server.url("/hello");  // "http://127.0.0.1:<port>/hello"
//     ... server.requests().back().body ...
//
// g++ 12 miscompiles temporaries inside a co_await expression (braced lists, strings built in the
// call, "array used as initializer"): build Headers or a Response in a variable first and write
// `bool sent = co_await ex.send_head(200, std::move(headers));` as a statement of its own.
//
// Handlers run on the server's thread, one coroutine per connection; a handler that sleeps
// never holds up other connections. Unknown routes answer 404 with an empty body.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zuvo::test_http {

namespace asio = boost::asio;

struct Header {
    std::string name{};
    std::string value{};
};
using Headers = std::vector<Header>;

// One request as it arrived. `path` and `query` are the request target split at the first "?"
// and left percent-encoded, exactly as sent.
struct Request {
    std::string method{};
    std::string target{};
    std::string path{};
    std::string query{};
    Headers headers{};
    // The body, up to `Server::Options::max_recorded_body` bytes; `body_size` counts all of it.
    std::string body{};
    std::uint64_t body_size = 0;

    // The first header of that name (compared without regard to case).
    std::optional<std::string_view> header(std::string_view name) const;
};

// A whole answer. A Content-Length header is added unless `headers` already frames the body.
struct Response {
    int status = 200;
    Headers headers{};
    std::string body{};
};

// The handler's side of one request. The body framing follows the head's headers: with a
// Content-Length header the body pieces go out as they are, otherwise the head gets
// "Transfer-Encoding: chunked" and each piece becomes one chunk. Each operation answers false
// once the connection is gone (closed by the peer or by `close`).
class Exchange {
  public:
    Exchange(asio::ip::tcp::socket& socket, const Request& request);

    const Request& request() const { return request_; }

    asio::awaitable<bool> send_head(int status, Headers headers);
    asio::awaitable<bool> send_body(std::string_view bytes);
    // Ends a chunked body; called for the handler when it returns without it.
    asio::awaitable<bool> finish();
    // send_head and the whole body in one step.
    asio::awaitable<bool> respond(Response response);
    asio::awaitable<void> sleep(std::chrono::steady_clock::duration duration);
    // Drops the connection at once, whatever has been sent so far.
    void close();
    // The peer's address ("127.0.0.1", "::1"), or "" once the connection is gone.
    std::string remote_address() const;

    bool head_sent() const { return head_sent_; }
    bool complete() const;
    bool keep_alive() const { return keep_alive_ && !closed_; }

  private:
    asio::awaitable<bool> write(std::string_view bytes);
    std::string begin_head(int status, Headers headers);

    asio::ip::tcp::socket& socket_;
    const Request& request_;
    bool head_sent_ = false;
    bool chunked_ = false;
    bool finished_ = false;
    bool closed_ = false;
    bool keep_alive_ = true;
    std::optional<std::uint64_t> length_;
    std::uint64_t sent_ = 0;
    std::string frame_;
};

using Handler = std::function<asio::awaitable<void>(Exchange&)>;

// A handler that answers every request with the same response.
Handler reply(Response response);

class Server {
  public:
    struct Options {
        // A loopback address; any other is refused.
        std::string address = "127.0.0.1";
        // 0 picks a free port.
        std::uint16_t port = 0;
        std::size_t max_recorded_body = 16 * 1024 * 1024;
    };

    // Binds and starts serving; throws std::system_error when the address cannot be bound and
    // std::invalid_argument for an address outside loopback.
    Server();
    explicit Server(Options options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" (or "http://[::1]:<port>") followed by `path`.
    std::string url(std::string_view path = "/") const;

    // Adds or replaces a route; `method` "*" matches every method. May be called while serving.
    void route(std::string method, std::string path, Handler handler);

    std::vector<Request> requests() const;
    std::size_t request_count() const;
    // Waits until at least `count` requests have been recorded; false on time-out.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;
    std::size_t connections_accepted() const;
    std::uint64_t body_bytes_received() const;

  private:
    struct Route {
        std::string method;
        std::string path;
        Handler handler;
    };

    asio::awaitable<void> accept_loop();
    asio::awaitable<void> serve(asio::ip::tcp::socket socket);
    Handler find_handler(const Request& request) const;
    void record(const Request& request);

    Options options_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::vector<Route> routes_;
    std::vector<Request> requests_;
    std::size_t connections_ = 0;
    std::uint64_t body_bytes_ = 0;

    std::thread thread_;
};

} // namespace zuvo::test_http

/*
 * Runs a loopback-only HTTP/1.1 test server on its own thread. Construction binds the acceptor,
 * spawns the accept loop and runs io_ on a new thread. Each accepted connection gets a serve
 * coroutine that reads requests one after another, records each one, picks a handler by method and
 * path, and lets it answer through an Exchange before deciding whether the connection stays open.
 * Routes, recorded requests and counters sit behind mutex_, because tests call route and the
 * readers from their own thread while the I/O thread writes them; recorded_ wakes
 * wait_for_requests.
 */
#include "tools/http-server/server.hpp"

#include "tools/http-server/request_reader.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <stdexcept>

namespace zuvo::test_http {
namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

asio::ip::tcp::endpoint loopback_endpoint(const std::string& address, std::uint16_t port) {
    auto parsed = asio::ip::make_address(address);
    // Any non-loopback address throws before binding; make_address itself throws on text that is
    // not an address.
    if (!parsed.is_loopback()) {
        throw std::invalid_argument("test HTTP server binds loopback only, not " + address);
    }
    return {parsed, port};
}

bool matches(const std::string& pattern, const std::string& path) {
    if (pattern.ends_with('*')) {
        return path.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1));
    }
    return pattern == path;
}

Response no_answer() {
    return {.status = 500, .headers = {}, .body = "handler sent no answer"};
}

asio::awaitable<void> answer_bad_request(asio::ip::tcp::socket& socket) {
    // A bad request has no parsed head; the empty Request's method is not HEAD, so framing adds
    // Content-Length: 0.
    Request empty;
    Exchange exchange(socket, empty);
    // Connection: close makes the 400 the last response; serve returns right after sending it.
    Response refusal{.status = 400, .headers = {{"Connection", "close"}}, .body = {}};
    bool sent = co_await exchange.respond(std::move(refusal));
    (void)sent;
}

} // namespace

Server::Server() : Server(Options{}) {}

Server::Server(Options options)
    : options_(std::move(options)),
      acceptor_(io_, loopback_endpoint(options_.address, options_.port)) {
    // The port is read back after binding, so a requested port of 0 becomes the port the system
    // picked.
    port_ = acceptor_.local_endpoint().port();
    asio::co_spawn(io_, accept_loop(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
}

Server::~Server() {
    // Stopping the loop abandons every connection; their coroutines (and sockets) are destroyed
    // with the I/O context, after the thread has gone.
    io_.stop();
    thread_.join();
}

std::string Server::url(std::string_view path) const {
    auto host = acceptor_.local_endpoint().address();
    std::string text =
        host.is_v6() ? "http://[" + host.to_string() + "]" : "http://" + host.to_string();
    return text + ":" + std::to_string(port_) + std::string(path);
}

void Server::route(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(mutex_);
    // A route with the same method and path replaces the handler in place and keeps its position
    // in the match order.
    for (auto& existing : routes_) {
        if (existing.method == method && existing.path == path) {
            existing.handler = std::move(handler);
            return;
        }
    }
    routes_.push_back({std::move(method), std::move(path), std::move(handler)});
}

std::vector<Request> Server::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t Server::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool Server::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked under the lock, so requests recorded before the call still count;
    // returns false on timeout.
    return recorded_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

std::size_t Server::connections_accepted() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::uint64_t Server::body_bytes_received() const {
    std::lock_guard lock(mutex_);
    return body_bytes_;
}

asio::awaitable<void> Server::accept_loop() {
    for (;;) {
        auto [ec, socket] = co_await acceptor_.async_accept(use_tuple);
        // operation_aborted ends the loop; any other accept error is skipped and accepting goes
        // on.
        if (ec == asio::error::operation_aborted) {
            co_return;
        }
        if (ec) {
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            ++connections_;
        }
        asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
    }
}

Handler Server::find_handler(const Request& request) const {
    std::lock_guard lock(mutex_);
    for (const auto& route : routes_) {
        // The first route in the order added wins, and "*" matches any method; unmatched requests
        // get an empty 404.
        if ((route.method == "*" || route.method == request.method) &&
            matches(route.path, request.path)) {
            return route.handler;
        }
    }
    return reply({.status = 404});
}

void Server::record(const Request& request) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        body_bytes_ += request.body_size;
    }
    // waiters are notified after the lock is released, and each rechecks the count itself.
    recorded_.notify_all();
}

asio::awaitable<void> Server::serve(asio::ip::tcp::socket socket) {
    // no_delay sends small responses at once instead of holding them back to batch.
    socket.set_option(asio::ip::tcp::no_delay(true));
    // The buffer outlives each request, carrying bytes of pipelined requests over to the next
    // read.
    std::string buffer;
    for (;;) {
        auto request = co_await read_request(socket, buffer, options_.max_recorded_body);
        if (!request) {
            if (request.error() == ReadEnd::bad_request) {
                co_await answer_bad_request(socket);
            }
            co_return;
        }
        // The request is recorded before its handler runs, so a test waiting on the count sees it
        // even while the handler stalls.
        record(*request);
        Exchange exchange(socket, *request);
        // The handler stays in a variable: the coroutine refers to it until it ends.
        Handler handler = find_handler(*request);
        co_await handler(exchange);
        // A handler that never started a response is answered with 500 "handler sent no answer".
        if (!exchange.head_sent()) {
            Response failure = no_answer();
            bool sent = co_await exchange.respond(std::move(failure));
            (void)sent;
        }
        // This ends a chunked body the handler left open, and does nothing when the response
        // already finished.
        bool finished = co_await exchange.finish();
        // A body cut short (on purpose or not) leaves the connection unusable.
        if (!finished || !exchange.complete() || !exchange.keep_alive()) {
            exchange.close();
            co_return;
        }
    }
}

} // namespace zuvo::test_http

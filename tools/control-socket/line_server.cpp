/*
 * Serves a line-based control socket on a Boost.Asio io_context. listen binds a Unix socket and
 * spawns an accept loop, and each connection gets its own coroutine that reads a line, awaits the
 * handler and writes back its answer with a newline. An answer with quit set closes the listener
 * and removes the socket file before the reply is written, then calls on_quit after writing.
 */
#include "tools/control-socket/line_server.hpp"

#include "common/util/os_error.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

namespace zuvo::control_socket {

namespace {

namespace asio = boost::asio;
using stream_protocol = asio::local::stream_protocol;

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
// A command line is short; one beyond this ends the connection.
constexpr std::size_t max_line_length = 64 * 1024;

} // namespace

LineServer::LineServer(asio::io_context& io, std::filesystem::path socket_path, Handler handler,
                       std::function<void()> on_quit)
    : io_(io), socket_path_(std::move(socket_path)), handler_(std::move(handler)),
      on_quit_(std::move(on_quit)), acceptor_(io) {}

std::expected<void, std::string> LineServer::listen() {
    std::error_code ignored;
    // A socket file left by an earlier run would make bind fail, so it is removed first.
    std::filesystem::remove(socket_path_, ignored);
    boost::system::error_code error;
    acceptor_.open(stream_protocol(), error);
    if (!error) {
        acceptor_.bind(stream_protocol::endpoint(socket_path_.native()), error);
    }
    if (!error) {
        acceptor_.listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        return std::unexpected(
            fmt::format("cannot listen on {}: {}", socket_path_.native(), os_error_text(error)));
    }
    asio::co_spawn(io_, accept_loop(), asio::detached);
    return {};
}

void LineServer::stop() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    std::error_code also_ignored;
    std::filesystem::remove(socket_path_, also_ignored);
}

asio::awaitable<void> LineServer::accept_loop() {
    for (;;) {
        auto [error, socket] = co_await acceptor_.async_accept(use_tuple);
        // stop closes the acceptor, which fails the pending accept and ends this loop.
        if (error) {
            co_return;
        }
        asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
    }
}

asio::awaitable<void> LineServer::serve(socket_type socket) {
    // The streambuf's maximum makes async_read_until fail on a line longer than 64 KiB, which ends
    // the connection.
    asio::streambuf input(max_line_length);
    for (;;) {
        auto [error, length] = co_await asio::async_read_until(socket, input, '\n', use_tuple);
        if (error) {
            co_return;
        }
        // length includes the newline, so length - 1 drops it; consume keeps any bytes of a
        // following line for the next read.
        std::string line(asio::buffers_begin(input.data()),
                         asio::buffers_begin(input.data()) +
                             static_cast<std::ptrdiff_t>(length - 1));
        input.consume(length);
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        auto answer = co_await handler_(std::move(line));
        answer.text += "\n";
        if (answer.quit) {
            // Stopping before the write means no new client can connect after a quitting command,
            // while this reply still goes out.
            stop();
        }
        auto [write_error, written] =
            co_await asio::async_write(socket, asio::buffer(answer.text), use_tuple);
        if (answer.quit) {
            on_quit_();
            co_return;
        }
        if (write_error) {
            co_return;
        }
    }
}

} // namespace zuvo::control_socket

/*
 * Serves the fake daemon's control socket, a local stream socket where each line is one command
 * and gets one answer line. listen binds the socket and spawns accept_loop, which spawns a serve
 * coroutine per connection. serve reads newline-ended lines, runs each through execute against the
 * shared DaemonServer and writes the answer back. A "quit" line tears down both the daemon's
 * socket and this one before answering, then stops the io_context.
 */
#include "tools/fake-daemon/control_server.hpp"

#include "common/util/os_error.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <charconv>
#include <fmt/format.h>

namespace zuvo::fake_daemon {

namespace {

namespace asio = boost::asio;
using stream_protocol = asio::local::stream_protocol;

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
// Caps the read buffer, so a client that sends this many bytes without a newline makes the read
// fail and its connection end.
constexpr std::size_t max_line_length = 4096;

} // namespace

ControlServer::ControlServer(asio::io_context& io, std::filesystem::path socket_path,
                             DaemonServer& daemon)
    : io_(io), socket_path_(std::move(socket_path)), daemon_(daemon), acceptor_(io) {}

std::expected<void, std::string> ControlServer::listen() {
    std::error_code ignored;
    // Removes a socket file left by an earlier run, since bind fails on an existing path; a
    // missing file is not an error.
    std::filesystem::remove(socket_path_, ignored);
    boost::system::error_code error;
    acceptor_.open(stream_protocol(), error);
    if (!error) {
        // Each step runs only if the one before succeeded, so error holds the first failure, which
        // the message reports.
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

void ControlServer::stop() {
    boost::system::error_code ignored;
    // Closing the acceptor makes the pending async_accept finish with an error, which ends
    // accept_loop; connections already accepted keep being served.
    acceptor_.close(ignored);
    std::error_code also_ignored;
    std::filesystem::remove(socket_path_, also_ignored);
}

asio::awaitable<void> ControlServer::accept_loop() {
    for (;;) {
        auto [error, socket] = co_await acceptor_.async_accept(use_tuple);
        if (error) {
            co_return;
        }
        // Each connection runs detached on the same io_context, so several control clients are
        // served at once, interleaved at their awaits.
        asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
    }
}

asio::awaitable<void> ControlServer::serve(socket_type socket) {
    asio::streambuf input(max_line_length);
    for (;;) {
        auto [error, length] = co_await asio::async_read_until(socket, input, '\n', use_tuple);
        if (error) {
            co_return;
        }
        // length counts through the newline, so length - 1 leaves it out: "state\n" gives length 6
        // and the line "state".
        std::string line(asio::buffers_begin(input.data()),
                         asio::buffers_begin(input.data()) +
                             static_cast<std::ptrdiff_t>(length - 1));
        // Bytes read past the newline stay in the buffer and start the next line.
        input.consume(length);
        const bool quit = line == "quit";
        const std::string reply = co_await execute(std::move(line)) + "\n";
        if (quit) {
            // Gone before the answer, so whoever reads "ok" finds no socket.
            daemon_.stop();
            stop();
        }
        auto [write_error, written] =
            co_await asio::async_write(socket, asio::buffer(reply), use_tuple);
        // On quit a write error is ignored: the io_context stops whether or not the answer
        // arrived.
        if (quit) {
            io_.stop();
            co_return;
        }
        if (write_error) {
            co_return;
        }
    }
}

asio::awaitable<std::string> ControlServer::execute(std::string line) {
    // Splits at the first space; verbs that take no argument match only with an empty one, and
    // anything unmatched, including a bare "version", gets the unknown-command answer quoting the
    // whole line.
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    if (verb == "mode") {
        auto mode = FaultMode::parse(argument);
        if (!mode) {
            co_return "error: " + mode.error();
        }
        daemon_.set_mode(std::move(*mode));
        co_return "ok";
    }
    if (verb == "restart") {
        unsigned pause = 0;
        if (!argument.empty()) {
            auto [end, error] =
                std::from_chars(argument.data(), argument.data() + argument.size(), pause);
            if (error != std::errc{} || end != argument.data() + argument.size()) {
                co_return "error: restart takes a pause in milliseconds";
            }
        }
        auto restarted = co_await daemon_.restart(std::chrono::milliseconds(pause));
        co_return restarted ? "ok" : "error: " + restarted.error();
    }
    if (verb == "version" && !argument.empty()) {
        daemon_.set_version(argument);
        co_return "ok";
    }
    if (verb == "requests" && argument.empty()) {
        co_return fmt::format("ok {}", daemon_.requests());
    }
    if (verb == "log") {
        std::uint64_t after = 0;
        if (!argument.empty()) {
            auto [end, error] =
                std::from_chars(argument.data(), argument.data() + argument.size(), after);
            if (error != std::errc{} || end != argument.data() + argument.size()) {
                co_return "error: log takes a request number";
            }
        }
        co_return "ok " + daemon_.request_log().json_after(after);
    }
    if (verb == "last" && argument.empty()) {
        co_return "ok " + daemon_.last_command();
    }
    if (verb == "connections" && argument.empty()) {
        co_return fmt::format("ok {}", daemon_.connections());
    }
    if (verb == "state" && argument.empty()) {
        co_return "ok " + daemon_.describe_model();
    }
    if (verb == "config" && argument.empty()) {
        co_return "ok " + daemon_.describe_config();
    }
    if (verb == "quit" && argument.empty()) {
        co_return "ok";
    }
    co_return "error: unknown command: " + line;
}

} // namespace zuvo::fake_daemon

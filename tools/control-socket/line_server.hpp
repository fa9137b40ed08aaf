// The control socket of a test peer: a Unix stream socket that takes one command per
// line and answers each with the text its handler gives (one line, or more when the
// command's protocol says so). A command may end the peer: its answer goes out after
// the socket file is gone, so whoever reads it finds no socket, and then `on_quit`
// runs.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace zuvo::control_socket {

struct Answer {
    // Without its last line end.
    std::string text;
    bool quit = false;
};

class LineServer {
  public:
    using Handler = std::function<boost::asio::awaitable<Answer>(std::string line)>;

    LineServer(boost::asio::io_context& io, std::filesystem::path socket_path, Handler handler,
               std::function<void()> on_quit);

    // Replaces a leftover socket file and listens.
    std::expected<void, std::string> listen();
    // Closes the socket and removes its file.
    void stop();

  private:
    using socket_type = boost::asio::local::stream_protocol::socket;

    boost::asio::awaitable<void> accept_loop();
    boost::asio::awaitable<void> serve(socket_type socket);

    boost::asio::io_context& io_;
    std::filesystem::path socket_path_;
    Handler handler_;
    std::function<void()> on_quit_;
    boost::asio::local::stream_protocol::acceptor acceptor_;
};

} // namespace zuvo::control_socket

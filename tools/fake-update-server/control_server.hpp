// The fake update server's control socket: one command per line, one answer each:
// "ok", "ok VALUE" or "error: TEXT"; "log" alone answers "ok N" and then N lines.
// control_help lists the commands.
#pragma once

#include "tools/fake-update-server/fake_update_server.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zuvo::fake_update {

extern const std::string_view control_help;

// Runs one control command on the server; the answer without its final line end.
std::string execute_control(FakeUpdateServer& server, std::string_view line);

class ControlServer {
  public:
    // `quit` is called when a client sends "quit", after its answer went out.
    ControlServer(boost::asio::io_context& io, std::filesystem::path socket_path,
                  FakeUpdateServer& server, std::function<void()> quit);

    std::expected<void, std::string> listen();
    // Closes the socket and removes its file.
    void stop();

  private:
    using socket_type = boost::asio::local::stream_protocol::socket;

    boost::asio::awaitable<void> accept_loop();
    boost::asio::awaitable<void> serve(socket_type socket);

    boost::asio::io_context& io_;
    std::filesystem::path socket_path_;
    FakeUpdateServer& server_;
    std::function<void()> quit_;
    boost::asio::local::stream_protocol::acceptor acceptor_;
};

} // namespace zuvo::fake_update

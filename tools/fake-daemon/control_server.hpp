#pragma once

#include "tools/fake-daemon/daemon_server.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <expected>
#include <filesystem>
#include <string>

namespace zuvo::fake_daemon {

// The control socket: one command per line, one answer line each ("ok",
// "ok VALUE" or "error: TEXT").
//   mode MODE [ARG]  switch the fault mode (see --help)
//   restart [MS]     drop every connection and the socket, wait MS (default 0),
//                    listen again; answers once listening again
//   version TEXT     the version the daemon reports from now on
//   requests         the number of requests received so far
//   log [N]          the requests received after the Nth (default: all), as
//                    one line of JSON (see RequestLog)
//   last             the last request received, as text
//   connections      the number of open client connections
//   state            the tunnel model's state
//   config           the configuration set last, keys by length only, or "none"
//   quit             remove the sockets and exit
class ControlServer {
  public:
    ControlServer(boost::asio::io_context& io, std::filesystem::path socket_path,
                  DaemonServer& daemon);

    std::expected<void, std::string> listen();
    void stop();

  private:
    using socket_type = boost::asio::local::stream_protocol::socket;

    boost::asio::awaitable<void> accept_loop();
    boost::asio::awaitable<void> serve(socket_type socket);
    boost::asio::awaitable<std::string> execute(std::string line);

    boost::asio::io_context& io_;
    std::filesystem::path socket_path_;
    DaemonServer& daemon_;
    boost::asio::local::stream_protocol::acceptor acceptor_;
};

} // namespace zuvo::fake_daemon

#pragma once

#include "tools/control-socket/line_server.hpp"
#include "tools/fake-daemon/daemon_server.hpp"

#include <boost/asio/awaitable.hpp>
#include <string>

namespace zuvo::fake_daemon {

// One line of the control socket, one answer line ("ok", "ok VALUE" or
// "error: TEXT").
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
boost::asio::awaitable<control_socket::Answer> execute_control(DaemonServer& daemon,
                                                               std::string line);

} // namespace zuvo::fake_daemon

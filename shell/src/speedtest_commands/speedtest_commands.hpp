#pragma once

#include "appshell/core/app_handle.hpp"
#include "shell/src/lib/command_result.hpp"

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <string>

namespace zuvo::speedtest {

// Reads the configuration text, cancels a run still in progress, and runs one speed
// test, emitting "speedtest-progress" events on `app` until it ends. Answers null
// when the run ended (done, every provider failed or cancelled), "Invalid config: {}"
// for an unreadable configuration (nothing else happens then) and "HTTP client
// error: {}" when the run could not set up its client.
boost::asio::awaitable<zuvo::shell::CommandResult> speedtest_start(appshell::AppHandle app,
                                                                   std::string config);

// Cancels the run started last, if any, without waiting for it. Always null.
boost::asio::awaitable<zuvo::shell::CommandResult> speedtest_cancel();

// Times one TCP connection to host:port: the whole milliseconds as a JSON number, or
// "DNS lookup failed: {}", "No address found for {}", "Connection failed: {}",
// "Connection timed out".
boost::asio::awaitable<zuvo::shell::CommandResult> tcp_ping(std::string host, std::uint16_t port,
                                                            std::uint32_t timeout_ms);

} // namespace zuvo::speedtest

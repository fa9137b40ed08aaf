#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

namespace zuvo::speedtest {

// Times one TCP connection to host:port: looks the address text up (a literal
// socket address directly, a name through getaddrinfo on `blocking`, so that no
// worker thread waits on the resolver), connects to the first address under
// `timeout` and closes the connection before the second clock reading. The
// look-up lies outside both the measurement and the time-out.
//
// Errors: "DNS lookup failed: {}", "No address found for {}", "Connection failed: {}",
// "Connection timed out".
boost::asio::awaitable<std::expected<std::chrono::nanoseconds, std::string>>
measure_tcp_connect(std::string host, std::uint16_t port, std::chrono::nanoseconds timeout,
                    boost::asio::any_io_executor blocking);

} // namespace zuvo::speedtest

// Plain TCP listeners that accept each connection and close it at once: what the page's
// server ping measures. One listener per address, all on one port, on their own thread.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace zuvo::fake_account {

class PingListener {
  public:
    // Throws std::system_error when an address cannot be bound and std::invalid_argument for
    // an address outside loopback.
    PingListener(const std::vector<std::string>& addresses, std::uint16_t port);
    ~PingListener();
    PingListener(const PingListener&) = delete;
    PingListener& operator=(const PingListener&) = delete;

  private:
    boost::asio::awaitable<void> accept_loop(boost::asio::ip::tcp::acceptor& acceptor);

    boost::asio::io_context io_;
    std::vector<boost::asio::ip::tcp::acceptor> acceptors_;
    std::thread thread_;
};

} // namespace zuvo::fake_account

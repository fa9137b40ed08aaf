/*
 * Listens on a given set of loopback addresses, one TCP acceptor each on a shared port, and
 * accepts each connection only to close it. The constructor binds every acceptor and then starts
 * one accept coroutine per acceptor on a private io_context, which one thread runs. The destructor
 * stops that context and joins the thread.
 */
#include "tools/fake-account-service/ping_listener.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <stdexcept>

namespace zuvo::fake_account {

namespace asio = boost::asio;

PingListener::PingListener(const std::vector<std::string>& addresses, std::uint16_t port) {
    acceptors_.reserve(addresses.size());
    for (const auto& text : addresses) {
        const auto address = asio::ip::make_address(text);
        if (!address.is_loopback()) {
            throw std::invalid_argument("the ping listener binds loopback only, not " + text);
        }
        acceptors_.emplace_back(io_, asio::ip::tcp::endpoint(address, port));
    }
    // The coroutines are spawned only once every acceptor is in the vector, so the references they
    // hold stay valid.
    for (auto& acceptor : acceptors_) {
        asio::co_spawn(io_, accept_loop(acceptor), asio::detached);
    }
    thread_ = std::thread([this] { io_.run(); });
}

PingListener::~PingListener() {
    io_.stop();
    thread_.join();
}

asio::awaitable<void> PingListener::accept_loop(asio::ip::tcp::acceptor& acceptor) {
    for (;;) {
        auto [error, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
        // Only a cancelled accept ends the loop; any other error loops back to accept again.
        if (error == asio::error::operation_aborted) {
            co_return;
        }
        // The socket closes as it goes out of scope: the connection was all that counts.
    }
}

} // namespace zuvo::fake_account

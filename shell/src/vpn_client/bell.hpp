#pragma once

// A wake-up call for one waiting task, which any thread may give. A ring while
// nobody waits is kept for the next wait; rings in between fold into one. The
// wait is never cancelled: Boost 1.81's channel, cancelled in a receive, leaves
// a buffered channel refusing every send, so the daemon client's waits are
// built so that nothing ever has to be cancelled.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace zuvo::shell {

class Bell {
  public:
    explicit Bell(boost::asio::any_io_executor executor) : channel_(std::move(executor), 1) {}
    // Boost 1.81 cannot move this kind of channel: a bell stays where it is made.
    Bell(const Bell&) = delete;
    Bell& operator=(const Bell&) = delete;

    // A waiting task resumes at once, on this thread when it runs on the
    // task's executor; so ring with no lock held.
    void ring() { (void)channel_.try_send(boost::system::error_code{}); }

    // Returns once rung: at once when a ring came since the last wait.
    boost::asio::awaitable<void> wait() {
        (void)co_await channel_.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
    }

  private:
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> channel_;
};

} // namespace zuvo::shell

#pragma once

// A wake-up call for one waiting task, which any thread may give. A ring while
// nobody waits is kept for the next wait; rings in between fold into one.
//
// The woken task resumes inside ring() when the ringing thread is one of its
// executor's: the connection task's answer goes on to its caller, and a
// caller's command to the connection task, without a round through the
// runtime's queue or another thread (Boost's channels post every completion as
// new work). From any other thread it is posted. So ring() is called with no
// lock held, by code ready to find the woken task run on, or suspended again,
// when ring() returns. Nothing is ever cancelled: a cancelled
// receive corrupts Boost 1.81's channel. A task still waiting when the runtime
// shuts down is dropped with the runtime's other pending operations.

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <mutex>
#include <optional>

namespace zuvo::shell {

class BellService;

class Bell {
  public:
    explicit Bell(const boost::asio::any_io_executor& executor);
    Bell(const Bell&) = delete;
    Bell& operator=(const Bell&) = delete;
    ~Bell();

    void ring();

    // Returns once rung: at once, without suspending, when a ring came since
    // the last wait. One task waits at a time.
    boost::asio::awaitable<void> wait();

  private:
    friend class BellService;

    struct Waiter {
        boost::asio::any_io_executor executor;
        boost::asio::any_completion_handler<void()> handler;
    };

    // Takes the waiting task, if any, leaving none.
    std::optional<Waiter> take_waiter();

    std::mutex mutex_;
    bool rung_ = false;
    std::optional<Waiter> waiter_;

    // The runtime's register of bells; none once it has shut down.
    BellService* service_;
    Bell* previous_ = nullptr;
    Bell* next_ = nullptr;
};

} // namespace zuvo::shell

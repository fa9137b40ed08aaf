#pragma once

// A wake-up call for one waiting task, which any thread may give. A ring while
// nobody waits is kept for the next wait; rings in between fold into one.
//
// ring() resumes the woken task on its own executor once the ringing thread's
// current work suspends: on a runtime thread it runs there, without waking
// another thread (Boost's channels post every completion as new work, which
// wakes an idle thread each time), and the ringer goes on first. ring_here()
// runs the woken task inside the call when the ringing thread is one of its
// executor's, so that it starts before the ringer goes on; from any other
// thread it is posted. Either is called with no lock held. Nothing is ever
// cancelled: a cancelled receive corrupts Boost 1.81's channel. A task still
// waiting when the runtime shuts down is dropped with the runtime's other
// pending operations.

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
    void ring_here();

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
    // The waiting task to resume, or none, the ring then kept for the next wait.
    std::optional<Waiter> take_for_ring();

    std::mutex mutex_;
    bool rung_ = false;
    std::optional<Waiter> waiter_;

    // The runtime's register of bells; none once it has shut down.
    BellService* service_;
    Bell* previous_ = nullptr;
    Bell* next_ = nullptr;
};

} // namespace zuvo::shell

#pragma once

// The heartbeat of one connection: ticks every HEARTBEAT_PERIOD from its start,
// the first at once. A tick later than a few milliseconds is not caught up: the
// schedule moves on to the next step. A tick marks itself due and wakes the
// connection task through the command queue; nothing waits on the timer, so
// nothing is ever cancelled when a command comes first.

#include "shell/src/vpn_client/command_queue.hpp"

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>

namespace zuvo::shell {

class Heartbeat {
  public:
    using Clock = std::chrono::steady_clock;

    Heartbeat(boost::asio::any_io_executor executor, std::shared_ptr<CommandQueue> queue);
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    // Whether a tick has come that was not taken yet.
    bool due() const { return ticks_->due; }

    // Takes the due tick, as seen at `now`: gives its scheduled instant and
    // arms the next.
    Clock::time_point take(Clock::time_point now);

  private:
    // What the timer's handler touches; it may outlive the heartbeat.
    struct Ticks {
        explicit Ticks(std::shared_ptr<CommandQueue> queue) : queue(std::move(queue)) {}
        std::atomic<bool> due{true};
        std::shared_ptr<CommandQueue> queue;
    };

    boost::asio::steady_timer timer_;
    std::shared_ptr<Ticks> ticks_;
    Clock::time_point next_;
};

} // namespace zuvo::shell

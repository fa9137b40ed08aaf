#include "shell/src/vpn_client/heartbeat.hpp"

#include "shell/src/vpn_client/vpn_client.hpp"

namespace zuvo::shell {

namespace {

// A tick later than this is not caught up: the schedule moves to the next step.
constexpr std::chrono::milliseconds LATE_TICK_TOLERANCE{5};

} // namespace

Heartbeat::Heartbeat(boost::asio::any_io_executor executor, std::shared_ptr<CommandQueue> queue)
    : timer_(std::move(executor)), ticks_(std::make_shared<Ticks>(std::move(queue))),
      next_(Clock::now()) {}

Heartbeat::Clock::time_point Heartbeat::take(Clock::time_point now) {
    const auto tick = next_;
    next_ += HEARTBEAT_PERIOD;
    if (now > tick + LATE_TICK_TOLERANCE) {
        while (next_ <= now) {
            next_ += HEARTBEAT_PERIOD;
        }
    }
    // Cleared before the next tick can come.
    ticks_->due = false;
    timer_.expires_at(next_);
    timer_.async_wait([ticks = ticks_](const boost::system::error_code& error) {
        if (!error) {
            ticks->due = true;
            ticks->queue->wake();
        }
    });
    return tick;
}

} // namespace zuvo::shell

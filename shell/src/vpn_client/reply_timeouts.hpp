#pragma once

// Every caller's time limit on one timer. Callers wait the same bound, so
// their limits run out in the order they started, and one timer set for the
// oldest serves them all; a reply that comes in time cancels nothing, so a
// command answered quickly costs no timer work.

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <memory>

namespace zuvo::shell {

class ReplySlot;

class ReplyTimeouts {
  public:
    using Clock = std::chrono::steady_clock;

    ReplyTimeouts(boost::asio::any_io_executor executor, Clock::duration bound);
    ReplyTimeouts(const ReplyTimeouts&) = delete;
    ReplyTimeouts& operator=(const ReplyTimeouts&) = delete;
    ~ReplyTimeouts();

    // From now, `slot` has the bound to be answered, then it times out.
    void start(const std::shared_ptr<ReplySlot>& slot);

  private:
    struct State;
    // Runs with the state's lock held.
    static void set(const std::shared_ptr<State>& state);
    static void fired(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

} // namespace zuvo::shell

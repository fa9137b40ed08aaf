/*
 * One timer serves a deque of pending limits, each holding its slot by weak reference: start
 * appends and arms the timer only when none is set, and fired times out every slot whose limit has
 * passed, then arms the timer again for the next front. The timer handler keeps the state alive
 * past the destructor, which marks it closed so a late firing does nothing.
 */
#include "shell/src/vpn_client/reply_timeouts.hpp"

#include "shell/src/vpn_client/reply_slot.hpp"

#include <boost/asio/steady_timer.hpp>
#include <deque>
#include <mutex>
#include <vector>

namespace zuvo::shell {

struct ReplyTimeouts::State {
    State(boost::asio::any_io_executor executor, Clock::duration bound)
        : bound(bound), timer(std::move(executor)) {}

    struct Pending {
        Clock::time_point limit;
        // Gone once its caller is done: an answered caller needs no time-out.
        std::weak_ptr<ReplySlot> slot;
    };

    const Clock::duration bound;
    std::mutex mutex;
    // Oldest first, so in order of their limits.
    std::deque<Pending> pending;
    bool set = false;
    bool closed = false;
    boost::asio::steady_timer timer;
};

ReplyTimeouts::ReplyTimeouts(boost::asio::any_io_executor executor, Clock::duration bound)
    : state_(std::make_shared<State>(std::move(executor), bound)) {}

ReplyTimeouts::~ReplyTimeouts() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->pending.clear();
    state_->timer.cancel();
}

void ReplyTimeouts::start(const std::shared_ptr<ReplySlot>& slot) {
    std::lock_guard lock(state_->mutex);
    auto& pending = state_->pending;
    // Only front entries are pruned here, which keeps the deque short when callers finish in time;
    // entries further back go once they reach the front.
    while (!pending.empty() && pending.front().slot.expired()) {
        pending.pop_front();
    }
    pending.push_back({Clock::now() + state_->bound, slot});
    if (!state_->set) {
        set(state_);
    }
}

void ReplyTimeouts::set(const std::shared_ptr<State>& state) {
    state->set = true;
    state->timer.expires_at(state->pending.front().limit);
    state->timer.async_wait([state](const boost::system::error_code& error) {
        if (!error) {
            fired(state);
        }
    });
}

void ReplyTimeouts::fired(const std::shared_ptr<State>& state) {
    std::vector<std::shared_ptr<ReplySlot>> due;
    {
        std::lock_guard lock(state->mutex);
        state->set = false;
        if (state->closed) {
            return;
        }
        const auto now = Clock::now();
        auto& pending = state->pending;
        // With a 200 ms bound, starts at 0 and 100 ms give limits 200 and 300: the timer fires at
        // 200, takes the first entry (its time_out does nothing if it was already answered), and
        // is set again for 300.
        while (!pending.empty() &&
               (pending.front().limit <= now || pending.front().slot.expired())) {
            if (auto slot = pending.front().slot.lock()) {
                due.push_back(std::move(slot));
            }
            pending.pop_front();
        }
        if (!pending.empty()) {
            set(state);
        }
    }
    // Outside the lock: a caller may resume right here.
    for (const auto& slot : due) {
        slot->time_out();
    }
}

} // namespace zuvo::shell

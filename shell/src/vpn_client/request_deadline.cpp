#include "shell/src/vpn_client/request_deadline.hpp"

#include <boost/asio/steady_timer.hpp>
#include <mutex>
#include <optional>

namespace zuvo::shell {

struct RequestDeadline::State {
    State(boost::asio::any_io_executor executor, transport::TransportClient& link)
        : link(&link), timer(std::move(executor)) {}

    std::mutex mutex;
    // None once the connection is done with: the timer may fire later.
    transport::TransportClient* link;
    // The limit of the request in flight, if any.
    std::optional<Clock::time_point> limit;
    // When the timer is set to fire, if it is.
    std::optional<Clock::time_point> set_for;
    bool expired = false;
    boost::asio::steady_timer timer;
};

RequestDeadline::RequestDeadline(boost::asio::any_io_executor executor,
                                 transport::TransportClient& link)
    : state_(std::make_shared<State>(std::move(executor), link)) {}

RequestDeadline::~RequestDeadline() {
    std::lock_guard lock(state_->mutex);
    state_->link = nullptr;
    state_->limit.reset();
    state_->timer.cancel();
}

void RequestDeadline::set(const std::shared_ptr<State>& state, Clock::time_point at) {
    state->set_for = at;
    state->timer.expires_at(at);
    state->timer.async_wait([state](const boost::system::error_code& error) {
        // Cancelled: set anew for an earlier limit, or the connection is done.
        if (!error) {
            std::lock_guard lock(state->mutex);
            fired(state);
        }
    });
}

void RequestDeadline::fired(const std::shared_ptr<State>& state) {
    state->set_for.reset();
    if (!state->limit || state->link == nullptr) {
        return;
    }
    if (Clock::now() >= *state->limit) {
        state->expired = true;
        state->link->abandon();
        return;
    }
    set(state, *state->limit);
}

void RequestDeadline::start(Clock::duration bound) {
    std::lock_guard lock(state_->mutex);
    state_->limit = Clock::now() + bound;
    state_->expired = false;
    if (!state_->set_for || *state_->set_for > *state_->limit) {
        set(state_, *state_->limit);
    }
}

bool RequestDeadline::finish() {
    std::lock_guard lock(state_->mutex);
    state_->limit.reset();
    return state_->expired;
}

} // namespace zuvo::shell

/*
 * Waits for and keeps the first outcome of a command: receive starts the slot's time limit, then
 * checks the outcome under the mutex and waits on the bell until one is there; settle stores only
 * the first outcome and rings the bell after unlocking.
 */
#include "shell/src/vpn_client/reply_slot.hpp"

namespace zuvo::shell {

namespace {

constexpr const char* channel_closed = "Response channel closed";

} // namespace

boost::asio::awaitable<DaemonReply> ReplySlot::receive(ReplyTimeouts& timeouts) {
    timeouts.start(shared_from_this());
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (outcome_) {
                co_return std::move(*outcome_);
            }
        }
        co_await bell_.wait();
    }
}

void ReplySlot::time_out() {
    settle(std::unexpected("Command timed out"));
}

void ReplySlot::settle(DaemonReply outcome) {
    {
        std::lock_guard lock(mutex_);
        if (outcome_) {
            return;
        }
        outcome_.emplace(std::move(outcome));
    }
    bell_.ring();
}

ReplySender& ReplySender::operator=(ReplySender&& other) noexcept {
    if (this != &other) {
        if (slot_) {
            slot_->settle(std::unexpected(channel_closed));
        }
        slot_ = std::move(other.slot_);
    }
    return *this;
}

ReplySender::~ReplySender() {
    if (slot_) {
        slot_->settle(std::unexpected(channel_closed));
    }
}

void ReplySender::send(DaemonReply reply) {
    // The exchange clears slot_ first, so this sender's destructor later finds nothing and does
    // not settle the answered slot a second time.
    if (const auto slot = std::exchange(slot_, nullptr)) {
        slot->settle(std::move(reply));
    }
}

} // namespace zuvo::shell

/*
 * Keeps at most one cancellation token for the whole process behind a mutex. arm puts a new token
 * in and cancels the one it replaces. cancel cancels the held token and empties the slot. release
 * empties the slot only while the caller's own token is still in it. The single slot is a
 * constinit static, so it is empty and usable before any code runs.
 */
#include "shell/src/speedtest_commands/cancel_slot.hpp"

namespace zuvo::speedtest {

void CancelSlot::arm(CancelToken token) {
    const std::lock_guard lock(mutex_);
    if (token_) {
        token_->cancel();
    }
    token_ = std::move(token);
}

void CancelSlot::cancel() {
    const std::lock_guard lock(mutex_);
    if (token_) {
        token_->cancel();
        token_.reset();
    }
}

void CancelSlot::release(const CancelToken& token) {
    const std::lock_guard lock(mutex_);
    // Tokens compare by their shared state, so a copy of the stored token matches and a separately
    // made token never does.
    if (token_ == token) {
        token_.reset();
    }
}

bool CancelSlot::holds(const CancelToken& token) {
    const std::lock_guard lock(mutex_);
    return token_ == token;
}

bool CancelSlot::empty() {
    const std::lock_guard lock(mutex_);
    return !token_.has_value();
}

namespace {
constinit CancelSlot process_slot;
} // namespace

CancelSlot& speedtest_cancel_slot() {
    return process_slot;
}

} // namespace zuvo::speedtest

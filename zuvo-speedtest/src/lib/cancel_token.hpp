#pragma once

#include <atomic>
#include <memory>

namespace zuvo::speedtest {

// The cancellation flag of one speed-test run. Copies are handles of one shared
// state, which goes once from not cancelled to cancelled. Nobody waits on it: the
// run asks at its check points. Safe to cancel and read from any thread.
class CancelToken {
  public:
    CancelToken() : state_(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const { state_->store(true, std::memory_order_release); }
    bool is_cancelled() const { return state_->load(std::memory_order_acquire); }

    // Handles are equal when they share one state: they belong to the same run.
    friend bool operator==(const CancelToken&, const CancelToken&) = default;

  private:
    std::shared_ptr<std::atomic<bool>> state_;
};

} // namespace zuvo::speedtest

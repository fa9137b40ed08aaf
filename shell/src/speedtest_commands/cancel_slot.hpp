#pragma once

#include "zuvo-speedtest/src/lib/cancel_token.hpp"

#include <mutex>
#include <optional>

namespace zuvo::speedtest {

// Holds the token of the run started last, or nothing. Its lock is held only for
// the few steps of each operation, never across a wait.
class CancelSlot {
  public:
    constexpr CancelSlot() = default;
    CancelSlot(const CancelSlot&) = delete;
    CancelSlot& operator=(const CancelSlot&) = delete;

    // Cancels the token found in the slot, if any, and stores `token`, in one holding
    // of the lock.
    void arm(CancelToken token);
    // Takes the token out, leaving the slot empty, and cancels it.
    void cancel();
    // Empties the slot when it still holds `token`. A newer run's token stays, so
    // that run can still be cancelled.
    void release(const CancelToken& token);

    // What the slot holds now; for tests.
    bool holds(const CancelToken& token);
    bool empty();

  private:
    std::mutex mutex_;
    std::optional<CancelToken> token_;
};

// The process-wide slot: a static with a constant initial value (empty), so it
// exists from program start without a set-up step.
CancelSlot& speedtest_cancel_slot();

} // namespace zuvo::speedtest

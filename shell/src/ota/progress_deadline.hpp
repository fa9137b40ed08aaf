#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

namespace zuvo::ota {

// How long a caller waits on the update server without hearing from it. The page's
// boot road sets one, so that a server that stalls cannot hold the start; without
// one only the HTTP client's own time-outs apply. Each piece of progress gives the
// bound back in full, so a step that reports none (the check) is bounded as a whole.
class ProgressDeadline {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressDeadline(std::optional<std::chrono::milliseconds> bound = std::nullopt)
        : bound_(bound), last_(Clock::now()) {}

    void progressed() { last_ = Clock::now(); }

    // What is left of the bound now, zero once it has run out; none without a bound.
    std::optional<std::chrono::milliseconds> remaining() const {
        if (!bound_) {
            return std::nullopt;
        }
        const auto left = *bound_ - (Clock::now() - last_);
        return std::max(std::chrono::ceil<std::chrono::milliseconds>(left),
                        std::chrono::milliseconds(0));
    }

    bool ran_out() const { return bound_ && Clock::now() - last_ >= *bound_; }

  private:
    std::optional<std::chrono::milliseconds> bound_;
    Clock::time_point last_;
};

} // namespace zuvo::ota

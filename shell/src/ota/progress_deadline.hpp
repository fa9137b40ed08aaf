#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zuvo::ota {

// How long a caller waits on the update server without hearing from it. The page's
// boot road sets one, so that a server that stalls or trickles cannot hold the start;
// without one only the HTTP client's own time-outs apply. Each step that completes
// gives the bound back in full, so a step that reports none (the check) is bounded as
// a whole. Body bytes give it back only once the bound has brought `min_rate`'s worth
// of them.
class ProgressDeadline {
  public:
    using Clock = std::chrono::steady_clock;

    // Bytes per second a bounded body must come at: the rate the program's own update
    // download holds a server to. Below it a body moves, but the start would wait on it
    // for minutes.
    static constexpr std::uint64_t min_rate = 16 * 1024;

    explicit ProgressDeadline(std::optional<std::chrono::milliseconds> bound = std::nullopt)
        : bound_(bound), last_(Clock::now()) {}

    void progressed() {
        last_ = Clock::now();
        received_ = 0;
    }

    // Bytes of a body that came since the last progress.
    void received(std::size_t bytes) {
        received_ += bytes;
        if (bound_ && received_ >= min_rate * static_cast<std::uint64_t>(bound_->count()) / 1000) {
            progressed();
        }
    }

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
    std::uint64_t received_ = 0;
};

} // namespace zuvo::ota

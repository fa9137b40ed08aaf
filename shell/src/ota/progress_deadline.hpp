#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zuvo::ota {

// How long a caller waits on the update server without hearing from it. The page's
// boot road sets one, so that a server that stalls or trickles cannot hold the start;
// without one only the HTTP client's own time-outs apply. Only body bytes give the bound
// back, and only once the bound has brought `min_rate`'s worth of them: a response head
// or a file done gives nothing back, so one bound holds a run of many files as a whole,
// however each of them keeps inside it. The clock stands while the caller is paused
// (its own work, which no server has a part in).
class ProgressDeadline {
  public:
    using Clock = std::chrono::steady_clock;

    // Bytes per second a bounded body must come at: the rate the program's own update
    // download holds a server to. Below it a body moves, but the start would wait on it
    // for minutes.
    static constexpr std::uint64_t min_rate = 16 * 1024;

    explicit ProgressDeadline(std::optional<std::chrono::milliseconds> bound = std::nullopt)
        : bound_(bound), last_(Clock::now()) {}

    // Bytes of a body that came since the last progress.
    void received(std::size_t bytes) {
        received_ += bytes;
        if (bound_ && received_ >= min_rate * static_cast<std::uint64_t>(bound_->count()) / 1000) {
            last_ = Clock::now();
            received_ = 0;
        }
    }

    // Stops the clock until resume(); the time between counts for nothing.
    void pause() {
        if (!paused_at_) {
            paused_at_ = Clock::now();
        }
    }
    void resume() {
        if (paused_at_) {
            last_ += Clock::now() - *paused_at_;
            paused_at_.reset();
        }
    }

    // What is left of the bound now, zero once it has run out; none without a bound.
    std::optional<std::chrono::milliseconds> remaining() const {
        if (!bound_) {
            return std::nullopt;
        }
        const auto left = *bound_ - silence();
        return std::max(std::chrono::ceil<std::chrono::milliseconds>(left),
                        std::chrono::milliseconds(0));
    }

    bool ran_out() const { return bound_ && silence() >= *bound_; }

  private:
    Clock::duration silence() const { return paused_at_.value_or(Clock::now()) - last_; }

    std::optional<std::chrono::milliseconds> bound_;
    Clock::time_point last_;
    std::optional<Clock::time_point> paused_at_;
    std::uint64_t received_ = 0;
};

} // namespace zuvo::ota

#pragma once

// How long the road waits for anything on a loaded machine before it counts as never.
#include <chrono>
#include <functional>
#include <thread>

namespace zuvo::road {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline constexpr auto patience = std::chrono::seconds(60);

// Whether `done` holds within `bound`, asked every 50 ms and once more at the end.
inline bool within(Clock::duration bound, const std::function<bool()>& done) {
    const auto deadline = Clock::now() + bound;
    while (Clock::now() < deadline) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

// Whether `done` holds within the patience.
inline bool eventually(const std::function<bool()>& done) {
    return within(patience, done);
}

inline std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

} // namespace zuvo::road

/*
 * Turns byte counts and durations into the whole-number figures the speed test reports: megabits
 * per second, milliseconds, and the upper median of a set of timing samples, each as a u32.
 */
#include "zuvo-speedtest/src/lib/throughput.hpp"

#include <algorithm>
#include <cmath>

namespace zuvo::speedtest {

namespace {

constexpr std::int64_t nanos_per_second = 1'000'000'000;

// Whole seconds plus the nanoseconds as a fraction, so that long durations keep
// their sub-second part exactly.
double seconds_of(std::chrono::nanoseconds duration) {
    const auto count = duration.count();
    return static_cast<double>(count / nanos_per_second) +
           static_cast<double>(count % nanos_per_second) / 1e9;
}

} // namespace

std::uint32_t compute_mbps(std::uint64_t bytes, std::chrono::nanoseconds elapsed) {
    const double mbps = static_cast<double>(bytes) * 8.0 / seconds_of(elapsed) / 1'000'000.0;
    // Zero bytes over zero nanoseconds gives 0/0, a NaN that clamp cannot order. Any other byte
    // count over zero nanoseconds gives infinity, which is clamped to the u32 maximum.
    if (std::isnan(mbps)) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::clamp(mbps, 0.0, 4'294'967'295.0));
}

std::uint32_t whole_millis(std::chrono::nanoseconds duration) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(millis));
}

std::uint32_t upper_median_millis(std::vector<std::chrono::nanoseconds> samples) {
    std::ranges::sort(samples);
    // Samples of 4, 1, 3 and 2 ms sort to 1, 2, 3, 4, and index 4/2 = 2 picks 3 ms.
    return whole_millis(samples[samples.size() / 2]);
}

} // namespace zuvo::speedtest

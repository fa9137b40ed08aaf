#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace zuvo::speedtest {

// Megabits per second (1 megabit = 1,000,000 bits) of `bytes` in `elapsed`, which
// must be greater than zero: limited to the u32 range and truncated toward zero.
std::uint32_t compute_mbps(std::uint64_t bytes, std::chrono::nanoseconds elapsed);

// Whole milliseconds, the fraction dropped, kept to the low 32 bits.
std::uint32_t whole_millis(std::chrono::nanoseconds duration);

// The sample at index size/2 of the sorted samples (the upper middle for an even
// count), in whole milliseconds. `samples` must not be empty.
std::uint32_t upper_median_millis(std::vector<std::chrono::nanoseconds> samples);

} // namespace zuvo::speedtest

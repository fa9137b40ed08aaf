#pragma once

// What the benchmarks print: medians of samples, and the median and range of
// a figure measured again in every block of an alternating run.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <string>
#include <vector>

namespace zuvo::bench {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "benchmark failed: %s\n", what.c_str());
    std::exit(1);
}

// The value at fraction `at` (0.5: the median) of the sorted samples.
inline double quantile(std::vector<double> samples, double at) {
    if (samples.empty()) {
        return 0;
    }
    const auto n = static_cast<std::size_t>(at * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n),
                     samples.end());
    return samples[n];
}

inline double median(std::vector<double> samples) {
    return quantile(std::move(samples), 0.5);
}

// One figure over the blocks of a run.
class Spread {
  public:
    void add(double value) { values_.push_back(value); }
    double median() const { return bench::median(values_); }
    double low() const { return *std::min_element(values_.begin(), values_.end()); }
    double high() const { return *std::max_element(values_.begin(), values_.end()); }

    // "12.34 [11.90-13.01]"
    std::string text(int decimals = 2) const {
        return fmt::format("{:.{}f} [{:.{}f}-{:.{}f}]", median(), decimals, low(), decimals, high(),
                           decimals);
    }

  private:
    std::vector<double> values_;
};

} // namespace zuvo::bench

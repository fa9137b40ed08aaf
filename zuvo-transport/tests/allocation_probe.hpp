#pragma once

#include <cstddef>

namespace zuvo::transport::testing {

// Records the largest single allocation made while it lives (one at a time).
class AllocationProbe {
  public:
    AllocationProbe();
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    std::size_t largest() const;
};

} // namespace zuvo::transport::testing

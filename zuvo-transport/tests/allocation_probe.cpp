/*
 * Replaces the global operator new and delete in the test binary. While an AllocationProbe lives,
 * the size of the largest single request is recorded in a shared atomic. Memory still comes from
 * malloc and goes back through free.
 */
#include "zuvo-transport/tests/allocation_probe.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> probing{false};
std::atomic<std::size_t> largest_allocation{0};

void* allocate(std::size_t size) {
    if (probing.load(std::memory_order_relaxed)) {
        std::size_t seen = largest_allocation.load(std::memory_order_relaxed);
        // The loop only raises the maximum. A failed exchange reloads seen, so a larger size
        // recorded at the same time by another thread is not lost.
        while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
        }
    }
    // Asking for at least one byte keeps a zero-size new from getting null from malloc and
    // throwing.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace zuvo::transport::testing {

AllocationProbe::AllocationProbe() {
    largest_allocation = 0;
    probing = true;
}

AllocationProbe::~AllocationProbe() {
    probing = false;
}

std::size_t AllocationProbe::largest() const {
    return largest_allocation;
}

} // namespace zuvo::transport::testing

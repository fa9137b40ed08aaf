/*
 * Keeps unread bytes in one heap array between begin_ and end_, with free room after end_. Reading
 * advances begin_, and a buffer that empties rewinds both to zero. Space is won back by sliding
 * bytes to the front before any larger array is allocated.
 */
#include "zuvo-transport/src/client/frame_buffer.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace zuvo::transport {

FrameBuffer::FrameBuffer()
    : storage_(std::make_unique_for_overwrite<std::uint8_t[]>(initial_capacity)),
      capacity_(initial_capacity) {}

std::span<const std::uint8_t> FrameBuffer::data() const {
    return {storage_.get() + begin_, end_ - begin_};
}

void FrameBuffer::consume(std::size_t count) {
    assert(count <= size());
    begin_ += count;
    if (begin_ == end_) {
        begin_ = end_ = 0;
    }
}

void FrameBuffer::reserve(std::size_t total) {
    // Room counts from begin_: with capacity 8192, begin_ 100 and total 9000 there are 8092 bytes,
    // so the bytes are compacted, and since 8192 still falls short the array grows to exactly
    // 9000.
    if (capacity_ - begin_ >= total) {
        return;
    }
    compact();
    if (capacity_ < total) {
        grow(total);
    }
}

std::span<std::uint8_t> FrameBuffer::prepare() {
    if (end_ == capacity_) {
        if (begin_ > 0) {
            compact();
        } else {
            // Doubles only when nothing at the front can be reclaimed, e.g. 8192 becomes 16384.
            grow(capacity_ * 2);
        }
    }
    return {storage_.get() + end_, capacity_ - end_};
}

void FrameBuffer::commit(std::size_t count) {
    assert(count <= capacity_ - end_);
    end_ += count;
}

void FrameBuffer::append(std::span<const std::uint8_t> bytes) {
    reserve(size() + bytes.size());
    std::copy(bytes.begin(), bytes.end(), storage_.get() + end_);
    end_ += bytes.size();
}

void FrameBuffer::compact() {
    if (begin_ == 0) {
        return;
    }
    std::memmove(storage_.get(), storage_.get() + begin_, size());
    end_ -= begin_;
    begin_ = 0;
}

void FrameBuffer::grow(std::size_t capacity) {
    auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    std::copy(storage_.get() + begin_, storage_.get() + end_, larger.get());
    end_ -= begin_;
    begin_ = 0;
    storage_ = std::move(larger);
    capacity_ = capacity;
}

} // namespace zuvo::transport

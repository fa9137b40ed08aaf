#include "zuvo-transport/src/client/frame_buffer.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace zuvo::transport {

FrameBuffer::FrameBuffer() : storage_(initial_capacity) {}

std::span<const std::uint8_t> FrameBuffer::data() const {
    return {storage_.data() + begin_, end_ - begin_};
}

void FrameBuffer::consume(std::size_t count) {
    assert(count <= size());
    begin_ += count;
    if (begin_ == end_) {
        begin_ = end_ = 0;
    }
}

void FrameBuffer::reserve(std::size_t total) {
    if (storage_.size() - begin_ >= total) {
        return;
    }
    compact();
    if (storage_.size() < total) {
        storage_.resize(total);
    }
}

std::span<std::uint8_t> FrameBuffer::prepare() {
    if (end_ == storage_.size()) {
        if (begin_ > 0) {
            compact();
        } else {
            storage_.resize(storage_.size() * 2);
        }
    }
    return {storage_.data() + end_, storage_.size() - end_};
}

void FrameBuffer::commit(std::size_t count) {
    assert(count <= storage_.size() - end_);
    end_ += count;
}

void FrameBuffer::append(std::span<const std::uint8_t> bytes) {
    reserve(size() + bytes.size());
    std::copy(bytes.begin(), bytes.end(), storage_.begin() + static_cast<std::ptrdiff_t>(end_));
    end_ += bytes.size();
}

void FrameBuffer::compact() {
    if (begin_ == 0) {
        return;
    }
    std::memmove(storage_.data(), storage_.data() + begin_, size());
    end_ -= begin_;
    begin_ = 0;
}

} // namespace zuvo::transport

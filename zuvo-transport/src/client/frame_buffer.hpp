#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace zuvo::transport {

// A byte queue for the read side: bytes arrive at the back (prepare, then
// commit) and frames are taken from the front (data, then consume).
class FrameBuffer {
  public:
    static constexpr std::size_t initial_capacity = 8192;

    FrameBuffer();

    // The buffered bytes, oldest first.
    std::span<const std::uint8_t> data() const;
    std::size_t size() const { return end_ - begin_; }
    bool empty() const { return begin_ == end_; }
    std::size_t capacity() const { return capacity_; }

    // Drops the first `count` buffered bytes.
    void consume(std::size_t count);
    // Makes room for `total` buffered bytes, so that a whole frame fits without
    // growing piecemeal.
    void reserve(std::size_t total);
    // The free space after the buffered bytes, grown first when there is none.
    std::span<std::uint8_t> prepare();
    // Marks `count` bytes of the prepared space as buffered.
    void commit(std::size_t count);
    // Appends bytes (prepare and commit in one step).
    void append(std::span<const std::uint8_t> bytes);

  private:
    // Moves the buffered bytes to the front of the storage.
    void compact();
    // Grows the storage to `capacity` bytes, keeping the buffered ones.
    void grow(std::size_t capacity);

    // Left uninitialised: room reserved for a frame costs nothing until it is read into.
    std::unique_ptr<std::uint8_t[]> storage_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

} // namespace zuvo::transport

/*
 * Implements the log list's out-of-line members. The iterator decodes one line from the block at
 * each step, and push_back appends a line's wire form after noting where it starts, so back() can
 * read that line directly. Moves leave the source with no block, count or offset.
 */
#include "zuvo-transport/src/client/daemon_log_list.hpp"

#include "zuvo-transport/src/client/leb128.hpp"

#include <algorithm>
#include <utility>

namespace zuvo::transport {

namespace {

// Bounds are not checked here. The block must hold whole lines, as push_back writes them and the
// three-argument constructor requires.
std::string_view take_text(const char*& next) {
    const auto size = static_cast<std::size_t>(take_checked_leb128(next));
    const std::string_view text(next, size);
    next += size;
    return text;
}

} // namespace

// Fills line_ and next_ but leaves at_ alone. operator++ then steps at_ to next_, and an end
// iterator keeps its default line.
void DaemonLogList::iterator::read() {
    if (at_ == end_) {
        return;
    }
    const char* next = at_;
    line_.timestamp = take_checked_leb128(next);
    line_.level = take_text(next);
    line_.target = take_text(next);
    line_.message = take_text(next);
    next_ = next;
}

DaemonLogList::DaemonLogList(std::initializer_list<DaemonLogView> lines) {
    for (const auto& line : lines) {
        push_back(line);
    }
}

// last must be the offset where the final line starts, because back() reads from there.
DaemonLogList::DaemonLogList(std::string block, std::size_t count, std::size_t last)
    : block_(std::move(block)), count_(count), last_(last) {}

DaemonLogList::DaemonLogList(DaemonLogList&& other) noexcept
    : block_(std::move(other.block_)), count_(std::exchange(other.count_, 0)),
      last_(std::exchange(other.last_, 0)) {
    other.block_.clear();
}

DaemonLogList& DaemonLogList::operator=(DaemonLogList&& other) noexcept {
    block_ = std::move(other.block_);
    count_ = std::exchange(other.count_, 0);
    last_ = std::exchange(other.last_, 0);
    other.block_.clear();
    return *this;
}

void DaemonLogList::push_back(const DaemonLogView& line) {
    // The offset is taken before appending, so it marks where the new line begins; the first line
    // gets 0.
    last_ = block_.size();
    put_log_line(line, block_);
    ++count_;
}

void DaemonLogList::clear() {
    block_.clear();
    count_ = 0;
    last_ = 0;
}

bool DaemonLogList::operator==(const DaemonLogList& other) const {
    // The counts are compared first, then the lines one by one, decoded as views.
    return count_ == other.count_ && std::ranges::equal(*this, other);
}

} // namespace zuvo::transport

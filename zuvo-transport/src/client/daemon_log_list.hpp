#pragma once

// The daemon's log lines as one value. An answer may carry ten thousand lines,
// so instead of three strings per line the list keeps all of them in one block,
// in their wire form (each line's timestamp, then its three texts, each behind
// its length), and reads a line when it is visited. Copying a list copies the
// block; nothing in it refers outside the list.

#include "zuvo-transport/src/client/leb128.hpp"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

namespace zuvo::transport {

// One log line of a list (or about to be added to one). The texts are views,
// valid while the list lives unchanged.
struct DaemonLogView {
    std::uint64_t timestamp = 0;
    std::string_view level{};
    std::string_view target{};
    std::string_view message{};
    bool operator==(const DaemonLogView&) const = default;
};

// Appends `line` in its wire form: the timestamp, then the three texts.
template <typename Bytes> void put_log_line(const DaemonLogView& line, Bytes& out) {
    put_leb128(line.timestamp, out);
    put_leb128_text(line.level, out);
    put_leb128_text(line.target, out);
    put_leb128_text(line.message, out);
}

class DaemonLogList {
  public:
    // Reads each line once, as it steps onto it.
    class iterator {
      public:
        using value_type = DaemonLogView;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        const DaemonLogView& operator*() const { return line_; }
        const DaemonLogView* operator->() const { return &line_; }
        iterator& operator++() {
            at_ = next_;
            read();
            return *this;
        }
        iterator operator++(int) {
            auto before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return at_ == other.at_; }

      private:
        friend class DaemonLogList;
        iterator(const char* at, const char* end) : at_(at), end_(end) { read(); }
        // Reads the line at `at_` unless it is the end.
        void read();

        const char* at_ = nullptr;
        const char* end_ = nullptr;
        const char* next_ = nullptr;
        DaemonLogView line_{};
    };

    DaemonLogList() = default;
    DaemonLogList(std::initializer_list<DaemonLogView> lines);
    // Takes `count` lines in wire form that the decoder has checked, the last
    // of them starting at `last`.
    DaemonLogList(std::string block, std::size_t count, std::size_t last);
    DaemonLogList(const DaemonLogList&) = default;
    DaemonLogList& operator=(const DaemonLogList&) = default;
    // A list moved from is left empty.
    DaemonLogList(DaemonLogList&& other) noexcept;
    DaemonLogList& operator=(DaemonLogList&& other) noexcept;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    DaemonLogView front() const { return *begin(); }
    DaemonLogView back() const { return *iterator(block_.data() + last_, block_end()); }
    iterator begin() const { return {block_.data(), block_end()}; }
    iterator end() const { return {block_end(), block_end()}; }

    void push_back(const DaemonLogView& line);
    template <typename Iterator> void assign(Iterator first, Iterator last) {
        clear();
        for (; first != last; ++first) {
            push_back(*first);
        }
    }
    void clear();

    // Equal when the lines are, however their numbers were written.
    bool operator==(const DaemonLogList& other) const;

  private:
    const char* block_end() const { return block_.data() + block_.size(); }

    std::string block_;
    std::size_t count_ = 0;
    std::size_t last_ = 0;
};

} // namespace zuvo::transport

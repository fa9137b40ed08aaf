#pragma once

#include <mutex>
#include <utility>

namespace zuvo::shell {

// One process-wide value behind its own lock, held only for one copy,
// replacement or the short action handed to with().
template <typename T> class LockedValue {
  public:
    LockedValue() = default;
    explicit LockedValue(T initial) : value_(std::move(initial)) {}

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    template <typename F> decltype(auto) with(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(value_);
    }

  private:
    mutable std::mutex mutex_;
    T value_{};
};

} // namespace zuvo::shell

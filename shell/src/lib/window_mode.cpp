/*
 * Keeps the mode text behind a mutex so readers and writers on different threads see whole values.
 * One function-local static serves as the program's shared value.
 */
#include "shell/src/lib/window_mode.hpp"

#include <utility>

namespace zuvo::shell {

std::string WindowMode::get() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void WindowMode::set(std::string mode) {
    std::lock_guard lock(mutex_);
    text_ = std::move(mode);
}

bool WindowMode::is_tray_mode() const {
    std::lock_guard lock(mutex_);
    return text_.empty() || text_ == "tray";
}

WindowMode& window_mode() {
    // It is initialised on the first call, and C++ makes that initialisation thread-safe.
    static WindowMode mode;
    return mode;
}

bool is_tray_mode() {
    return window_mode().is_tray_mode();
}

} // namespace zuvo::shell

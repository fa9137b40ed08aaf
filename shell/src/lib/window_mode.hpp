#pragma once

#include <mutex>
#include <string>

namespace zuvo::shell {

// The window-mode text the page chose, stored unchanged. Empty or exactly
// "tray" is tray mode; any other text is window mode.
class WindowMode {
  public:
    std::string get() const;
    void set(std::string mode);
    bool is_tray_mode() const;

  private:
    mutable std::mutex mutex_;
    std::string text_;
};

// The program's one value, empty at start.
WindowMode& window_mode();

// Tray mode of the program's value.
bool is_tray_mode();

} // namespace zuvo::shell

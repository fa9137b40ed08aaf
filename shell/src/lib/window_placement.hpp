#pragma once

#include "appshell/core/app_handle.hpp"
#include "shell/src/lib/taskbar_position.hpp"

#include <cstdint>
#include <optional>

namespace zuvo::shell {

// The primary monitor in physical pixels.
struct MonitorGeometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale_factor = 1.0;
};

struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct WindowPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;

    bool operator==(const WindowPosition&) const = default;
};

// Used when the window's outer size cannot be read.
inline constexpr WindowSize fallback_window_size{340, 540};

// Where position_window_near_tray puts the window: in the corner beside the
// taskbar, a scaled margin away. Signed 32-bit arithmetic that wraps.
WindowPosition window_position_near_tray(const MonitorGeometry& monitor,
                                         std::optional<WindowSize> outer_size,
                                         const TaskbarPosition& taskbar);

// Moves the window into the corner beside the primary monitor's taskbar. Silent:
// without a primary monitor the window stays where it is, an unreadable size is
// taken as the fallback, a failed move is ignored.
void position_window_near_tray(const appshell::AppHandle& app, const appshell::WindowRef& window);

} // namespace zuvo::shell

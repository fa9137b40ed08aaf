#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace appshell {

// Window geometry in physical pixels (logical pixels times the monitor's scale).
struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct Monitor {
    PhysicalPosition position;
    PhysicalSize size;
    double scale_factor = 1.0;
    // The part of the monitor not taken by panels and docks; where it differs from
    // the monitor's own rectangle is where the taskbar sits.
    PhysicalPosition work_area_position;
    PhysicalSize work_area_size;
    // The output's name as the display reports it ("HDMI-1"), when it has one.
    std::optional<std::string> name;
};

enum class Theme { light, dark };

// What a window reports about itself, read in one go on the event loop's thread.
struct WindowState {
    std::string title;
    PhysicalPosition inner_position;
    PhysicalSize inner_size;
    PhysicalPosition outer_position;
    PhysicalSize outer_size;
    double scale_factor = 1.0;
    bool visible = false;
    bool focused = false;
    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    bool decorated = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool enabled = true;
    bool always_on_top = false;
    // The theme the window is drawn with, when the platform says.
    std::optional<Theme> theme;
};

// An image as 8-bit RGBA rows, width * height * 4 bytes.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

} // namespace appshell

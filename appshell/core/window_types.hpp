#pragma once

#include <cstdint>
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
};

// An image as 8-bit RGBA rows, width * height * 4 bytes.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

} // namespace appshell

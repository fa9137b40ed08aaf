#pragma once

#include <cstdint>
#include <vector>

namespace zuvo::shell {

// A decoded image: 8-bit RGBA, row after row from the top, four bytes a pixel.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    bool operator==(const RgbaImage&) const = default;
};

} // namespace zuvo::shell

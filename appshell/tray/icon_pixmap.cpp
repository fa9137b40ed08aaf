#include "appshell/tray/icon_pixmap.hpp"

#include <algorithm>
#include <cstddef>

namespace appshell {

std::vector<std::uint8_t> argb32_from_rgba(const Image& image) {
    const std::size_t pixels = std::size_t{image.width} * image.height;
    std::vector<std::uint8_t> argb(pixels * 4, 0);
    // A short buffer leaves the missing pixels transparent rather than reading past it.
    const std::size_t available = std::min(pixels, image.rgba.size() / 4);
    for (std::size_t i = 0; i < available; ++i) {
        const std::uint8_t* rgba = &image.rgba[i * 4];
        std::uint8_t* out = &argb[i * 4];
        out[0] = rgba[3];
        out[1] = rgba[0];
        out[2] = rgba[1];
        out[3] = rgba[2];
    }
    return argb;
}

} // namespace appshell

/*
 * Makes the tray and window icons that show a state by decoding the built-in PNG and painting a
 * solid bar of the state's colour near its bottom edge. The margin comes from the width and the
 * bar thickness from the height times a factor. Both are truncated into uint32, and the loops keep
 * every write inside the image.
 */
#include "shell/src/tray_menu/state_icons.hpp"

#include "common/util/fatal.hpp"
#include "shell/src/tray_menu/icon_files.hpp"
#include "shell/src/tray_menu/png_decode.hpp"

#include <cmath>
#include <limits>

namespace zuvo::shell {
namespace {

// Truncates toward zero into the unsigned 32-bit range; negative and NaN give 0.
std::uint32_t saturate_u32(float value) {
    // The negated test also sends NaN to 0, because every comparison with NaN is false.
    if (!(value > 0.0f)) {
        return 0;
    }
    // 4294967296 is 2^32, the first value above the uint32 range.
    if (value >= 4294967296.0f) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::array<std::uint8_t, 4> state_colour(TrayState state) {
    switch (state) {
    case TrayState::Busy:
        return {196, 168, 107, 255};
    case TrayState::Connected:
        return {107, 158, 138, 255};
    case TrayState::Disconnected:
    case TrayState::Error:
        break;
    }
    // Disconnected and Error fall through to red, and so does any value that matches no case.
    return {192, 0, 0, 255};
}

RgbaImage make_state_icon(std::span<const std::uint8_t> encoded, TrayState state,
                          float bar_factor) {
    auto decoded = decode_png(encoded);
    if (!decoded) {
        fatal("Failed to load icon");
    }
    RgbaImage image = std::move(*decoded);
    const std::uint32_t w = image.width;
    const std::uint32_t h = image.height;
    // The margin is one sixteenth of the width: 32 gives 2 and 128 gives 8.
    const std::uint32_t margin = saturate_u32(static_cast<float>(w) * 0.0625f);
    // The tray factor gives 32 * 0.125 = 4 rows; the window factor gives 128 * 0.1 = 12.8,
    // truncated to 12.
    const std::uint32_t thickness = saturate_u32(static_cast<float>(h) * bar_factor);

    // Unsigned arithmetic as in the icon rules: a bar that does not fit wraps
    // into an empty or out-of-image row range, which the bounds below skip.
    const std::uint32_t first_row = h - thickness - margin;
    // For the tray icon, first_row = 32 - 4 - 2 = 26 and end_row = 30, so rows 26 to 29 are
    // painted.
    const std::uint32_t end_row = h - margin;
    const auto colour = state_colour(state);
    // The row < h test stops a first_row that wrapped past h from writing out of bounds.
    for (std::uint32_t row = first_row; row < end_row && row < h; ++row) {
        for (std::uint32_t col = margin; col < w - margin && col < w; ++col) {
            // Offset of the pixel's first byte, at four bytes a pixel in row order.
            const std::size_t at = (static_cast<std::size_t>(row) * w + col) * 4;
            for (std::size_t c = 0; c < 4; ++c) {
                image.pixels[at + c] = colour[c];
            }
        }
    }
    return image;
}

RgbaImage tray_state_icon(TrayState state) {
    return make_state_icon(tray_icon_png(), state, 0.125f);
}

RgbaImage window_state_icon(TrayState state) {
    return make_state_icon(window_icon_png(), state, 0.1f);
}

} // namespace zuvo::shell

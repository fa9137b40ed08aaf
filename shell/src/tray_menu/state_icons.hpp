#pragma once

#include "shell/src/tray_menu/rgba_image.hpp"
#include "shell/src/tray_menu/tray_state.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace zuvo::shell {

// The bar colour of a state, RGBA with alpha 255.
std::array<std::uint8_t, 4> state_colour(TrayState state);

// Decodes the image and paints the state's bar along its bottom edge. A file
// that does not decode is fatal ("Failed to load icon"): ours always do.
RgbaImage make_state_icon(std::span<const std::uint8_t> encoded, TrayState state, float bar_factor);

RgbaImage tray_state_icon(TrayState state);   // 32 x 32, factor 0.125
RgbaImage window_state_icon(TrayState state); // 128 x 128, factor 0.1

} // namespace zuvo::shell

#pragma once

#include <cstdint>
#include <span>

namespace zuvo::shell {

// The application's icon artwork, compiled in as PNG bytes.
std::span<const std::uint8_t> tray_icon_png();   // 32 x 32
std::span<const std::uint8_t> window_icon_png(); // 128 x 128

} // namespace zuvo::shell

#pragma once

#include "shell/src/tray_menu/rgba_image.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace zuvo::shell {

// Decodes PNG bytes into 8-bit RGBA, whatever layout the file stores.
std::expected<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> bytes);

} // namespace zuvo::shell

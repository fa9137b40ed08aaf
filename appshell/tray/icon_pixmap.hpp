#pragma once

#include "appshell/core/window_types.hpp"

#include <cstdint>
#include <vector>

namespace appshell {

// The status-notifier protocol carries icon pixels as ARGB32 in network byte
// order: per pixel the bytes A, R, G, B, rows from the top, no premultiplication.
std::vector<std::uint8_t> argb32_from_rgba(const Image& image);

} // namespace appshell

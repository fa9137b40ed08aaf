#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>

namespace zuvo {

// A UUID's 16 bytes in RFC 4122 (big-endian field) order.
using Uuid = std::array<std::uint8_t, 16>;

// A random version-4 UUID: 16 bytes from the system's random source with the
// version (4) and RFC 4122 variant (binary 10) bits set. Fails only when the
// random source cannot deliver.
std::expected<Uuid, std::string> uuid_v4();

} // namespace zuvo

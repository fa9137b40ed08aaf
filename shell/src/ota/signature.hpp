#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zuvo::ota {

// Ed25519 (pure, no context) over the message. False for a key that is not 32 bytes,
// a signature that is not 64 bytes, or a signature that does not verify.
bool verify_ed25519(std::span<const std::uint8_t> public_key,
                    std::span<const std::uint8_t> signature, std::string_view message);

} // namespace zuvo::ota

#pragma once

#include <cstdint>
#include <span>

namespace zuvo {

// Ed25519 (RFC 8032, pure, no context) over the message, as a strict verifier reads it:
// false for a key that is not 32 bytes or a signature that is not 64, for a scalar S not
// below the group order, for a key or an R that is not canonically encoded or is a point
// of small order (under such a key a forgery verifies for any message), and for a
// signature that does not verify.
bool ed25519_verify(std::span<const std::uint8_t> public_key,
                    std::span<const std::uint8_t> signature, std::span<const std::uint8_t> message);

} // namespace zuvo

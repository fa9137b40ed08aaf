#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo {

// Standard-alphabet base64 (RFC 4648) with "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Strict decoding: no white space, canonical padding required, and the spare bits of
// the last symbol must be zero. Faults, in the order they are detected:
//   "Invalid symbol {}, offset {}."       a byte outside the alphabet, or a misplaced
//                                         "=" (the byte's decimal value, its offset)
//   "Invalid input length: {}"            a last group of a single symbol
//   "Invalid padding"                     padding missing or not canonical
//   "Invalid last symbol {}, offset {}."  spare bits of the last symbol set
// A stray byte at the very end of an input whose length is 1 more than a multiple of 4
// is reported before anything earlier, as newline-terminated input is a common mistake.
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

} // namespace zuvo

/*
 * Decodes percent escapes into bytes through the header's escape walker, so decoding and scanning
 * agree on what counts as an escape.
 */
#include "common/util/percent_encoding.hpp"

namespace zuvo {

// Both letter cases count, e.g. 'b' and 'B' both give 11; any other character is no digit.
std::optional<unsigned> hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return std::nullopt;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_escape(
        text, [&](unsigned char byte) { out += static_cast<char>(byte); },
        [&](char c) { out += c; });
    return out;
}

} // namespace zuvo

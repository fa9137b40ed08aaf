// Percent-encoding of address parts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zuvo {

std::optional<unsigned> hex_digit(char c);

// Calls `escape` with each byte that "%" and two hexadecimal digits spell, `plain` with every
// other character.
template <class Escape, class Plain>
void for_each_escape(std::string_view text, Escape escape, Plain plain) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto high =
            text[i] == '%' && i + 2 < text.size() ? hex_digit(text[i + 1]) : std::nullopt;
        const auto low = high ? hex_digit(text[i + 2]) : std::nullopt;
        if (low) {
            escape(static_cast<unsigned char>(*high * 16 + *low));
            i += 2;
        } else {
            plain(text[i]);
        }
    }
}

// Every "%" with two hexadecimal digits becomes its byte; any other "%" stays as it is.
std::string percent_decoded(std::string_view text);

// Each byte that `encode` picks becomes "%" and two upper-case hexadecimal digits.
template <class Encode> std::string percent_encoded(std::string_view text, Encode encode) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (encode(byte)) {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace zuvo

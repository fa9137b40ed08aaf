// Percent-encoding of address parts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace appshell {

std::optional<unsigned> hex_digit(char c);

// Every "%" with two hexadecimal digits becomes its byte; any other "%" stays as it is.
std::string percent_decoded(std::string_view text);

// Each byte that `encode` picks becomes "%" and two upper-case hexadecimal digits.
template <class Encode> std::string percent_encoded(std::string_view text, Encode encode);

// Escapes of unreserved characters (letters, digits, "-", ".", "_", "~") decoded, the
// others' digits in upper case: the one spelling of what a server reads alike.
std::string with_normal_escapes(std::string_view text);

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

} // namespace appshell

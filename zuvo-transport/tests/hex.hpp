/*
 * Test helpers that build Bytes from hex text, by joining parts, or by running the codec's encode
 * on a value.
 */
#pragma once

#include "zuvo-transport/src/client/message_codec.hpp"

#include <string>
#include <string_view>

namespace zuvo::transport::testing {

// Bytes from hexadecimal text; spaces are ignored: "0C 00 01".
inline Bytes hex(std::string_view text) {
    Bytes bytes;
    std::string digits;
    for (char c : text) {
        if (c != ' ') {
            digits.push_back(c);
        }
    }
    // Digits are taken in pairs. A trailing odd digit is dropped, and each pair is parsed as one
    // base-16 byte.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

template <typename T> Bytes encoded(const T& value) {
    Bytes out;
    // encode appends to out, so a fresh vector yields exactly the value's own bytes.
    encode(value, out);
    return out;
}

} // namespace zuvo::transport::testing

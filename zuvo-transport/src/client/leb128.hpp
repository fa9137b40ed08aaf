#pragma once

// Unsigned LEB128, the wire form of every integer and length: seven bits per
// byte, least significant group first, the high bit set on every byte but the
// last.

#include <cstdint>
#include <string_view>

namespace zuvo::transport {

// Appends `value` to a container of bytes or chars.
template <typename Bytes> void put_leb128(std::uint64_t value, Bytes& out) {
    using Byte = typename Bytes::value_type;
    while (value >= 0x80) {
        out.push_back(static_cast<Byte>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<Byte>(value));
}

// Appends `text` behind its length, as every text travels.
template <typename Bytes> void put_leb128_text(std::string_view text, Bytes& out) {
    put_leb128(text.size(), out);
    out.insert(out.end(), text.begin(), text.end());
}

// Reads a value from bytes already found well formed, and steps past it.
inline std::uint64_t take_checked_leb128(const char*& next) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<std::uint8_t>(*next++);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
}

} // namespace zuvo::transport

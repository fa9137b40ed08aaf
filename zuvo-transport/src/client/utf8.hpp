#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zuvo::transport {

namespace utf8_detail {

inline std::uint64_t load(const char* bytes, std::size_t size) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, size);
    return word;
}

// Whether no byte has its top bit set, a word at a time; a short tail is read
// as a word that overlaps the one before, so no byte goes one by one.
inline bool is_ascii(std::string_view text) {
    const char* bytes = text.data();
    const std::size_t size = text.size();
    std::uint64_t seen = 0;
    if (size >= 8) {
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            seen |= load(bytes + i, 8);
        }
        seen |= load(bytes + size - 8, 8);
    } else if (size >= 4) {
        seen = load(bytes, 4) | load(bytes + size - 4, 4);
    } else {
        for (std::size_t i = 0; i < size; ++i) {
            seen |= static_cast<std::uint8_t>(bytes[i]);
        }
    }
    return (seen & 0x8080808080808080u) == 0;
}

bool is_valid_non_ascii_utf8(std::string_view text);

} // namespace utf8_detail

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF. Most texts are ASCII throughout, which is checked
// here in line.
inline bool is_valid_utf8(std::string_view text) {
    return utf8_detail::is_ascii(text) || utf8_detail::is_valid_non_ascii_utf8(text);
}

} // namespace zuvo::transport

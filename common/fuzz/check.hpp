#pragma once

// The fuzz targets' one way to fail: name the broken invariant, then abort, so that the
// engine (or the replaying driver) keeps the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zuvo::fuzz {

inline void check(bool holds, const char* invariant) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", invariant);
        std::abort();
    }
}

// A reader's fault text that points into the text: "… at line {} column {}", both numbers
// given, the line counted from 1.
inline bool ends_with_position(std::string_view text) {
    const auto at = text.rfind(" at line ");
    if (at == std::string_view::npos || at == 0) {
        return false;
    }
    const auto rest = text.substr(at + 9);
    const auto column = rest.find(" column ");
    if (column == std::string_view::npos || column == 0 || rest.substr(0, column) == "0") {
        return false;
    }
    const auto digits = [](std::string_view s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return digits(rest.substr(0, column)) && digits(rest.substr(column + 8));
}

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace zuvo::fuzz

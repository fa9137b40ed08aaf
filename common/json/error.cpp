/*
 * Builds the text of JSON reader faults. The make functions format a message in a fixed wording
 * and leave the position at zero. Error::text adds line and column once a reader has set them.
 * Unexpected::display describes the value that was met; strings are quoted through debug_quoted,
 * which decodes UTF-8 and escapes controls and the code points listed in escaped_code_points.
 */
#include "common/json/error.hpp"

#include "common/json/escaped_code_points.hpp"
#include "common/json/number_text.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>

namespace zuvo::json {
namespace {

// escaped_code_points must be sorted by first, with disjoint ranges. upper_bound finds the first
// range starting above c, so the range just before it is the only one that can hold c.
bool shown_escaped(char32_t c) {
    const auto after = std::upper_bound(
        escaped_code_points.begin(), escaped_code_points.end(), c,
        [](char32_t value, const CodePointRange& range) { return value < range.first; });
    return after != escaped_code_points.begin() && c <= std::prev(after)->last;
}

// The text in double quotes, with the escapes of a debugging display.
std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t c = b;
        std::size_t length = 1;
        if (b >= 0x80) {
            // The length comes from the lead byte alone, and continuation bytes are not checked. A
            // sequence cut off by the end of s is treated as U+FFFD for the escape decision and
            // advances one byte.
            length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (i + length > s.size()) {
                length = 1;
                c = 0xFFFD;
            } else {
                // The mask keeps the payload bits of the lead byte. For C3 A9, length 2 gives mask
                // 0x1F and payload 0x03, and (0x03 << 6) | 0x29 is U+00E9.
                c = b & (0x3F >> (length - 1));
                for (std::size_t k = 1; k < length; ++k) {
                    c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
                }
            }
        }
        switch (c) {
        case U'\0':
            out += "\\0";
            break;
        case U'\t':
            out += "\\t";
            break;
        case U'\r':
            out += "\\r";
            break;
        case U'\n':
            out += "\\n";
            break;
        case U'\\':
            out += "\\\\";
            break;
        case U'"':
            out += "\\\"";
            break;
        default:
            if (c < 0x20 || shown_escaped(c)) {
                out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
            } else {
                out.append(s, i, length);
            }
        }
        i += length;
    }
    out += '"';
    return out;
}

} // namespace

std::string Error::text() const {
    if (!has_position()) {
        return message;
    }
    return fmt::format("{} at line {} column {}", message, line, column);
}

std::string Unexpected::display() const {
    switch (kind) {
    case Kind::null:
        return "null";
    case Kind::boolean:
        return fmt::format("boolean `{}`", boolean);
    case Kind::unsigned_integer:
        return fmt::format("integer `{}`", unsigned_integer);
    case Kind::signed_integer:
        return fmt::format("integer `{}`", signed_integer);
    case Kind::floating_point:
        return fmt::format("floating point `{}`", display_text(floating_point));
    case Kind::string:
        return "string " + debug_quoted(string);
    case Kind::sequence:
        return "sequence";
    case Kind::map:
        return "map";
    }
    // Reached only for a kind outside the listed enumerators, and gives an empty description.
    return {};
}

Error invalid_type(const Unexpected& found, std::string_view expected) {
    return {fmt::format("invalid type: {}, expected {}", found.display(), expected)};
}

Error invalid_value(const Unexpected& found, std::string_view expected) {
    return {fmt::format("invalid value: {}, expected {}", found.display(), expected)};
}

Error invalid_length(std::size_t length, std::string_view expected) {
    return {fmt::format("invalid length {}, expected {}", length, expected)};
}

Error missing_field(std::string_view name) {
    return {fmt::format("missing field `{}`", name)};
}

Error duplicate_field(std::string_view name) {
    return {fmt::format("duplicate field `{}`", name)};
}

Error custom_error(std::string message) {
    return {std::move(message)};
}

} // namespace zuvo::json

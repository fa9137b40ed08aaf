/*
 * Writes text into an output buffer as a JSON string literal, and an optional text as such a
 * literal or as null. Bytes of 0x80 and up pass through unchanged, so UTF-8 text stays as it is.
 */
#include "shell/src/ota/json_text.hpp"

namespace zuvo::ota {

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[(c >> 4) & 0xf];
                out += hex[c & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void append_json_optional(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        append_json_string(out, *text);
    } else {
        // An absent text writes null, while an empty one writes two quotes.
        out += "null";
    }
}

} // namespace zuvo::ota

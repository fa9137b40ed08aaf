/*
 * Percent-encodes text byte by byte, keeping a fixed set of bytes as they are. It joins each name
 * and value with "=" and separates pairs with "&"; the separator starts empty, so no "&" comes
 * first.
 */
#include "common/util/form_urlencoded.hpp"

namespace zuvo {
namespace {

bool stays_as_is(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}

} // namespace

void append_form_urlencoded(std::string& out, std::string_view text) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (stays_as_is(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // The high nibble comes first: "/" (0x2F) becomes "%2F", and a byte 0xC3 becomes
            // "%C3".
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
}

std::string form_urlencoded(std::span<const FormPair> pairs) {
    std::string out;
    std::string_view separator;
    // An empty span gives an empty string.
    for (const auto& [name, value] : pairs) {
        out += separator;
        separator = "&";
        append_form_urlencoded(out, name);
        out += '=';
        append_form_urlencoded(out, value);
    }
    return out;
}

} // namespace zuvo

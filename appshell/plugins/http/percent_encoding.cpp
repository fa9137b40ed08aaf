/*
 * Decodes percent escapes and rewrites them into one spelling. Both do so through for_each_escape,
 * which sorts the text into escapes and other characters.
 */
#include "appshell/plugins/http/percent_encoding.hpp"

namespace appshell {
namespace {

bool unreserved(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// Calls `escape` with each byte that "%" and two hexadecimal digits spell, `plain` with every
// other character.
template <class Escape, class Plain>
void for_each_escape(std::string_view text, Escape escape, Plain plain) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the "%". "%41" gives 'A'; a "%" among the last two
        // characters, or one not followed by two hexadecimal digits, is passed on as plain.
        const auto high =
            text[i] == '%' && i + 2 < text.size() ? hex_digit(text[i + 1]) : std::nullopt;
        const auto low = high ? hex_digit(text[i + 2]) : std::nullopt;
        if (low) {
            // For example, "%7e" gives 7 * 16 + 14 = 126, the byte '~'.
            escape(static_cast<unsigned char>(*high * 16 + *low));
            i += 2;
        } else {
            plain(text[i]);
        }
    }
}

} // namespace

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
    for_each_escape(
        text, [&](unsigned char byte) { out += static_cast<char>(byte); },
        [&](char c) { out += c; });
    return out;
}

std::string with_normal_escapes(std::string_view text) {
    std::string out;
    // A lone "%" and a hexadecimal digit before it: a decoded digit would make it an escape.
    const auto after_lone_percent = [&] {
        const auto size = out.size();
        return (size >= 1 && out[size - 1] == '%') ||
               (size >= 2 && out[size - 2] == '%' && hex_digit(out[size - 1]));
    };
    for_each_escape(
        text,
        [&](unsigned char byte) {
            const char c = static_cast<char>(byte);
            if (unreserved(byte) && !(hex_digit(c) && after_lone_percent())) {
                out += c;
            } else {
                // The predicate encodes every byte given to it, with upper-case digits, so "%2f"
                // becomes "%2F".
                out += percent_encoded(std::string_view(&c, 1), [](unsigned char) { return true; });
            }
        },
        [&](char c) { out += c; });
    return out;
}

} // namespace appshell

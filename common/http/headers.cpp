/*
 * Helpers over field lists: names compare without regard to ASCII case, spaces and tabs are
 * trimmed, comma lists are split and the first field of a name is found. Every result is a view
 * into the caller's text and lives only as long as that text.
 */
#include "common/http/headers.hpp"

#include "common/util/ascii_case.hpp"

namespace zuvo::http {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return equal_ignoring_ascii_case(a, b);
}

std::string_view without_blanks(std::string_view value) {
    const auto first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // For " a b ", first is 1 and the last non-blank index is 3, so the length is 3 and the result
    // is "a b".
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string_view> list_elements(std::string_view value) {
    std::vector<std::string_view> elements;
    for (;;) {
        const auto comma = value.find(',');
        // substr with npos takes the rest, so "a,,b" gives three elements with an empty middle
        // one, and an empty value gives one empty element.
        elements.push_back(without_blanks(value.substr(0, comma)));
        if (comma == std::string_view::npos) {
            return elements;
        }
        value.remove_prefix(comma + 1);
    }
}

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
    for (const auto& header : headers) {
        if (equal_ignoring_case(header.name, name)) {
            // Only the first match is returned; a later field of the same name is never seen.
            return header.value;
        }
    }
    return std::nullopt;
}

} // namespace zuvo::http

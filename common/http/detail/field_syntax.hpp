// What HTTP allows in a method, a field name and a field value.
#pragma once

#include <algorithm>
#include <string_view>

namespace zuvo::http::detail {

// A token: the form of a method and of a field name.
inline bool is_token(std::string_view text) {
    constexpr std::string_view specials = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::ranges::all_of(text, [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               specials.find(c) != std::string_view::npos;
    });
}

// A character that would end a field's line, or the text it is passed in, early.
inline bool breaks_field(char c) {
    return c == '\r' || c == '\n' || c == '\0';
}

// A value that cannot end its line, or the text it is passed in, early.
inline bool is_field_value(std::string_view text) {
    return std::ranges::none_of(text, breaks_field);
}

} // namespace zuvo::http::detail

/*
 * Lower-cases only A to Z by offset arithmetic. The string form and the comparison both go through
 * the single-character form, so bytes above 0x7F never change, and texts of different lengths
 * never compare equal.
 */
#include "common/util/ascii_case.hpp"

#include <algorithm>

namespace zuvo {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](char c) { return ascii_lower(c); });
    return lower;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

} // namespace zuvo

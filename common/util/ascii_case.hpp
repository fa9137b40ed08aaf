// ASCII letters in one case, as protocols compare names; other bytes stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace zuvo {

char ascii_lower(char c);
std::string ascii_lower(std::string_view text);

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

} // namespace zuvo

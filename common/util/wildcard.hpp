#pragma once

#include <string_view>

namespace zuvo {

// Whether the text matches the pattern as a whole: "*" matches any run of characters
// (none included), "?" exactly one; every other character only itself.
bool wildcard_match(std::string_view pattern, std::string_view text);

} // namespace zuvo

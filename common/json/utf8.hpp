#pragma once

#include <string_view>

namespace zuvo::json {

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF. Readers that take a file as text check it first.
bool is_utf8(std::string_view bytes);

} // namespace zuvo::json

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zuvo::ota {

// Appends `text` as a JSON string: quotation mark and backslash escaped, \b \f \n \r \t
// for those controls, \u00XX (lower-case digits) for the other controls below U+0020,
// every other byte unchanged.
void append_json_string(std::string& out, std::string_view text);

// A JSON string, or null when absent.
void append_json_optional(std::string& out, const std::optional<std::string>& text);

} // namespace zuvo::ota

// Status codes as people read them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zuvo::http {

// The standard reason phrase of a code (RFC 9110 and the IANA registry), or none.
std::optional<std::string_view> reason_phrase(unsigned status);

// The code, a blank and its standard reason phrase ("404 Not Found"), or "<unknown status code>"
// in place of the phrase for a code that has none.
std::string status_display(unsigned status);

} // namespace zuvo::http

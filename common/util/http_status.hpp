#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zuvo {

// The registered reason phrase of an HTTP status code ("Not Found" for 404), or
// nothing for a code without one.
std::optional<std::string_view> http_reason_phrase(int code);

// The code, a blank and its reason phrase ("404 Not Found"); a code without a
// phrase reads "599 <unknown status code>".
std::string http_status_text(int code);

} // namespace zuvo

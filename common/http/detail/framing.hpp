// What a response head's framing fields say about its body, checked as RFC 9112 (section 6)
// reads them.
#pragma once

#include "common/http/headers.hpp"

#include <optional>
#include <string_view>

namespace zuvo::http::detail {

// Why the fields of a head whose body they frame do not say one thing about its length, or
// nothing when they do: every Content-Length element a decimal number, all of them equal
// ("5, 5" is 5); no Transfer-Encoding beside a Content-Length; "chunked", if there, the last
// coding and there once. Without either field the body ends with the connection.
std::optional<std::string_view> framing_fault(const Headers& fields);

// Whether the field is one that frames the body, a fold of which is refused.
bool is_framing_field(std::string_view name);

} // namespace zuvo::http::detail

/*
 * Refuses a request whose method is no token, or a header whose name is no token or whose value no
 * field value.
 */
#include "common/http/field_check.hpp"

#include "common/http/detail/failure_text.hpp"
#include "common/http/detail/field_syntax.hpp"

namespace zuvo::http {

std::optional<HttpError> check_fields(const Request& request) {
    if (!detail::is_token(request.method)) {
        return detail::builder_error(request.url, "invalid HTTP method");
    }
    for (const auto& header : request.headers) {
        // The first bad header ends the check; the message names the URL, not the header.
        if (!detail::is_token(header.name) || !detail::is_field_value(header.value)) {
            return detail::builder_error(request.url, "invalid HTTP header");
        }
    }
    return std::nullopt;
}

} // namespace zuvo::http

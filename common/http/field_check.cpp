#include "common/http/field_check.hpp"

#include "common/http/detail/failure_text.hpp"

#include <algorithm>
#include <string_view>

namespace zuvo::http {
namespace {

bool is_token(std::string_view text) {
    constexpr std::string_view specials = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::ranges::all_of(text, [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               specials.find(c) != std::string_view::npos;
    });
}

bool is_field_value(std::string_view text) {
    return std::ranges::none_of(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

} // namespace

std::optional<HttpError> check_fields(const Request& request) {
    if (!is_token(request.method)) {
        return detail::builder_error(request.url, "invalid HTTP method");
    }
    for (const auto& header : request.headers) {
        if (!is_token(header.name) || !is_field_value(header.value)) {
            return detail::builder_error(request.url, "invalid HTTP header");
        }
    }
    return std::nullopt;
}

} // namespace zuvo::http

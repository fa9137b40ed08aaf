// What the client checks of a request's method and header fields before anything is sent.
#pragma once

#include "common/http/error.hpp"
#include "common/http/request.hpp"

#include <optional>

namespace zuvo::http {

// A method or field name that is not an HTTP token, or a field value holding CR, LF or NUL
// (which would end the field early), is a builder error naming the request's address:
// "invalid HTTP method", "invalid HTTP header".
std::optional<HttpError> check_fields(const Request& request);

} // namespace zuvo::http

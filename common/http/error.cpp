/*
 * Builds the error given when callers find a body unusable.
 */
#include "common/http/error.hpp"

namespace zuvo::http {

HttpError HttpError::decode() {
    return {ErrorKind::decode, "error decoding response body"};
}

} // namespace zuvo::http

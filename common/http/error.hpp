// The one error type of the HTTP client: what went wrong and a stable text to show.
#pragma once

#include <string>

namespace zuvo::http {

enum class ErrorKind {
    builder,   // the request could not be built (bad URL, scheme, method or header)
    connect,   // no connection: refused, name not found, TLS failed
    timeout,   // the connect, whole-request or chunk time-out ran out
    request,   // the request failed after connecting, before a usable response head arrived
    redirect,  // a redirect could not be followed (too many, or to a refused address)
    body,      // the response body broke off, stalled or exceeded its limit
    decode,    // the body did not read as what the caller expected
    cancelled, // the awaiting operation was cancelled
};

// `display()` reads like "error sending request for url (http://127.0.0.1:1234/x): operation
// timed out": the failed step, the address where it helps, then the cause.
struct HttpError {
    ErrorKind kind = ErrorKind::request;
    std::string text{};

    const std::string& display() const { return text; }

    // For callers that find a body unusable; the text is "error decoding response body".
    static HttpError decode();
};

} // namespace zuvo::http

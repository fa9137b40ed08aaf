/*
 * Implements the header and method checks that admit_fetch applies, each by ASCII-case-insensitive
 * comparison against fixed lists. A header is forbidden by its exact name or by a Proxy- or Sec-
 * prefix. A method-override header is forbidden when its comma-separated value names CONNECT,
 * TRACE or TRACK. Connection: close is recognised apart from the list, so that it can be honoured
 * even though its name is on it.
 */
#include "appshell/plugins/http/forbidden_headers.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace appshell {
namespace {

using zuvo::http::equal_ignoring_case;

// The size test comes first, so substr never reaches past the text; "sec" against "sec-" is false.
bool starts_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// Written in lowercase and compared without regard to case, so "Content-Length" matches.
constexpr std::array<std::string_view, 21> forbidden_names = {"accept-charset",
                                                              "accept-encoding",
                                                              "access-control-request-headers",
                                                              "access-control-request-method",
                                                              "connection",
                                                              "content-length",
                                                              "cookie",
                                                              "cookie2",
                                                              "date",
                                                              "dnt",
                                                              "expect",
                                                              "host",
                                                              "keep-alive",
                                                              "origin",
                                                              "referer",
                                                              "set-cookie",
                                                              "te",
                                                              "trailer",
                                                              "transfer-encoding",
                                                              "upgrade",
                                                              "via"};

constexpr std::array<std::string_view, 3> method_overrides = {
    "x-http-method", "x-http-method-override", "x-method-override"};

constexpr std::array<std::string_view, 3> forbidden_methods = {"connect", "trace", "track"};

// A linear scan, which is enough for the short lists here.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::ranges::any_of(names,
                               [&](std::string_view n) { return equal_ignoring_case(n, name); });
}

// Whether any of the comma-separated methods in `value` is one a page may not use.
bool names_forbidden_method(std::string_view value) {
    // For example, "GET, TRACE" is forbidden, because TRACE is one of its elements.
    return std::ranges::any_of(zuvo::http::list_elements(value), is_forbidden_method);
}

} // namespace

bool is_forbidden_method(std::string_view method) {
    return listed(forbidden_methods, method);
}

bool asks_to_close_connection(const zuvo::http::Header& header) {
    // The value is trimmed before comparing, so " Close " qualifies; "close, upgrade" does not.
    return equal_ignoring_case(header.name, "connection") &&
           equal_ignoring_case(zuvo::http::without_blanks(header.value), "close");
}

bool is_forbidden_request_header(const zuvo::http::Header& header) {
    const std::string_view name = header.name;
    // A method-override header naming only allowed methods, such as "PUT", is sent.
    return listed(forbidden_names, name) || starts_ignoring_case(name, "proxy-") ||
           starts_ignoring_case(name, "sec-") ||
           (listed(method_overrides, name) && names_forbidden_method(header.value));
}

} // namespace appshell

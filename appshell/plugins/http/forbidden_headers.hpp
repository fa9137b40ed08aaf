// The request headers and methods a page may not use.
#pragma once

#include "common/http/headers.hpp"

#include <string_view>

namespace appshell {

// The Fetch standard's forbidden request headers: those that belong to the program and its
// HTTP client, not to the page (Host, Content-Length, Transfer-Encoding, Connection, Cookie,
// Origin, Referer, … and every name that begins with "Proxy-" or "Sec-"), and the method
// override headers when they name a method a page may not use (CONNECT, TRACE, TRACK). Names
// and methods are compared without regard to ASCII case.
bool is_forbidden_request_header(const zuvo::http::Header& header);

// The Fetch standard's forbidden methods, CONNECT, TRACE and TRACK, in any case.
bool is_forbidden_method(std::string_view method);

// "Connection: close" (the value without surrounding blanks, in any case): the one wish about
// the connection that the plugin grants a page, by keeping no connection for later requests.
bool asks_to_close_connection(const zuvo::http::Header& header);

} // namespace appshell

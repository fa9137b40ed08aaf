// What the plugin lets through of a page's request, before anything is sent.
#pragma once

#include "appshell/plugins/http/fetch_args.hpp"
#include "appshell/plugins/http/http_scope.hpp"

#include <expected>
#include <string>
#include <vector>

namespace appshell {

struct AdmittedFetch {
    // The address normalised, the headers as they are sent.
    FetchArgs args{};
    // The names of the headers left out because a page may not set them, as the page wrote them.
    std::vector<std::string> dropped_headers{};
};

// Refuses an address outside the scope ("url not allowed on the configured http scope: {url}")
// and a method or header that the HTTP client would refuse, with the client's text (a CR or LF
// in a header is "builder error for url ({url}): invalid HTTP header"), and a method the Fetch
// standard forbids ("forbidden method: {method}"). Leaves out the headers
// a page may not set. A page's "Connection: close" is not sent either, but is honoured: the
// request keeps no connection for later ones.
std::expected<AdmittedFetch, std::string> admit_fetch(const HttpScope& scope, FetchArgs args);

} // namespace appshell

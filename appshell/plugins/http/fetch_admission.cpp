/*
 * Turns a page's fetch arguments into what is sent. The URL must pass the scope first, then the
 * client's field checks, then the forbidden-method check. Only after that are headers sorted into
 * sent and dropped ones, with a Connection: close header switching off connection reuse.
 */
#include "appshell/plugins/http/fetch_admission.hpp"

#include "appshell/plugins/http/forbidden_headers.hpp"
#include "common/http/field_check.hpp"

#include <fmt/format.h>

namespace appshell {
namespace http = zuvo::http;

std::expected<AdmittedFetch, std::string> admit_fetch(const HttpScope& scope, FetchArgs args) {
    auto url = admit_url(scope, args.request.url);
    if (!url) {
        return std::unexpected(std::move(url.error()));
    }
    args.request.url = std::move(*url);
    // The fields are checked after the URL was replaced by the admitted one, so the client's
    // messages name that URL.
    if (auto fault = http::check_fields(args.request)) {
        return std::unexpected(fault->display());
    }
    if (is_forbidden_method(args.request.method)) {
        return std::unexpected(fmt::format("forbidden method: {}", args.request.method));
    }
    AdmittedFetch admitted;
    http::Headers sent;
    for (auto& header : args.request.headers) {
        // Checked before the forbidden list, which also holds "connection": either way the header
        // is not sent, but only close changes reuse.
        if (asks_to_close_connection(header)) {
            args.request.reuse_connection = false;
        } else if (is_forbidden_request_header(header)) {
            admitted.dropped_headers.push_back(std::move(header.name));
        } else {
            sent.push_back(std::move(header));
        }
    }
    args.request.headers = std::move(sent);
    admitted.args = std::move(args);
    return admitted;
}

} // namespace appshell

/*
 * Screens a link down to an http or https URI with a host, then hands the admitted text to GIO's
 * default handler for its scheme; callers run the first before the second.
 */
#include "appshell/plugins/shell/link_opener.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>
#include <gio/gio.h>
#include <memory>

namespace appshell {

std::expected<std::string, std::string> admit_link(std::string_view link) {
    auto parsed = boost::urls::parse_uri(link);
    bool web = parsed && (parsed->scheme_id() == boost::urls::scheme::http ||
                          parsed->scheme_id() == boost::urls::scheme::https);
    if (!web || parsed->host().empty()) {
        return std::unexpected(fmt::format("only http and https links can be opened: {}", link));
    }
    return std::string(parsed->buffer());
}

std::expected<void, std::string> open_with_default_handler(const std::string& link) {
    GError* raw_error = nullptr;
    if (g_app_info_launch_default_for_uri(link.c_str(), nullptr, &raw_error)) {
        return {};
    }
    std::unique_ptr<GError, decltype(&g_error_free)> error(raw_error, &g_error_free);
    return std::unexpected(
        fmt::format("failed to open {}: {}", link, error ? error->message : "unknown error"));
}

} // namespace appshell

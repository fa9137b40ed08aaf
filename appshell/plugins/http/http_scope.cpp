#include "appshell/plugins/http/http_scope.hpp"

#include "common/util/wildcard.hpp"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

namespace appshell {
namespace {

bool any_match(const std::vector<std::string>& patterns, std::string_view url) {
    return std::ranges::any_of(
        patterns, [&](const std::string& pattern) { return zuvo::wildcard_match(pattern, url); });
}

} // namespace

std::expected<std::string, std::string> admit_url(const HttpScope& scope, std::string_view url) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed) {
        return std::unexpected(fmt::format("invalid url: {}", url));
    }
    boost::urls::url normal(*parsed);
    normal.normalize_scheme();
    normal.normalize_authority();
    bool web = normal.scheme_id() == boost::urls::scheme::http ||
               normal.scheme_id() == boost::urls::scheme::https;
    std::string text(normal.buffer());
    if (!web || normal.host().empty() || !any_match(scope.allow, text) ||
        any_match(scope.deny, text)) {
        return std::unexpected(
            fmt::format("url not allowed on the configured http scope: {}", url));
    }
    return text;
}

} // namespace appshell

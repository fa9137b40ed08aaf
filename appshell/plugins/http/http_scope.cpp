#include "appshell/plugins/http/http_scope.hpp"

#include "common/util/wildcard.hpp"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>
#include <optional>

namespace appshell {
namespace {

bool any_match(const std::vector<std::string>& patterns, std::string_view url) {
    return std::ranges::any_of(
        patterns, [&](const std::string& pattern) { return zuvo::wildcard_match(pattern, url); });
}

// Drops the last segment of `out` and the "/" before it.
void drop_last_segment(std::string& out) {
    const auto slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
}

// The path without "." and ".." segments (RFC 3986, 5.2.4), as the HTTP client sends it: the
// patterns must judge the path the server gets, not one that ".." walks out of.
std::string without_dot_segments(std::string_view in) {
    std::string out;
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.remove_prefix(3);
        } else if (in.starts_with("./") || in.starts_with("/./")) {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../")) {
            in.remove_prefix(3);
            drop_last_segment(out);
        } else if (in == "/..") {
            in = "/";
            drop_last_segment(out);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            const auto end = std::min(in.find('/', 1), in.size());
            out.append(in.substr(0, end));
            in.remove_prefix(end);
        }
    }
    return out;
}

// An address in the form that the patterns judge and the client gets: scheme and host in
// lower case, percent-encoding of the host normalised, no dot segments in the path.
struct NormalForm {
    std::string text;
    bool web = false; // http or https, with a host
};

std::optional<NormalForm> normal_form(std::string_view url) {
    auto parsed = boost::urls::parse_uri(url);
    // The parser takes "https://host:443x/y" as port 443 and a path "x/y"; after an authority
    // a path begins with "/", and the HTTP client refuses such an address anyway.
    if (!parsed || (parsed->has_authority() && !parsed->encoded_path().empty() &&
                    !parsed->encoded_path().starts_with('/'))) {
        return std::nullopt;
    }
    boost::urls::url normal(*parsed);
    normal.normalize_scheme();
    normal.normalize_authority();
    const bool web = (normal.scheme_id() == boost::urls::scheme::http ||
                      normal.scheme_id() == boost::urls::scheme::https) &&
                     !normal.host().empty();
    // Put together by hand: the parser's own path setter writes "/" as "/./".
    const std::string_view path = normal.encoded_path();
    return NormalForm{std::string(normal.encoded_origin()) + without_dot_segments(path) +
                          std::string(normal.encoded_resource().substr(path.size())),
                      web};
}

} // namespace

std::expected<std::string, std::string> admit_url(const HttpScope& scope, std::string_view url) {
    const auto normal = normal_form(url);
    // A normal form that reads as another address is not judged: the parser takes
    // "http://12.7.0.0.1:80/", which "12%2e7.0.0.1" becomes, as host 12.7.0.0 and path ".1:80/".
    const auto again = normal ? normal_form(normal->text) : std::nullopt;
    if (!normal || !again || again->text != normal->text) {
        return std::unexpected(fmt::format("invalid url: {}", url));
    }
    if (!normal->web || !any_match(scope.allow, normal->text) ||
        any_match(scope.deny, normal->text)) {
        return std::unexpected(
            fmt::format("url not allowed on the configured http scope: {}", url));
    }
    return normal->text;
}

} // namespace appshell

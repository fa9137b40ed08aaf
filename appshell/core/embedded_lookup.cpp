/*
 * Turns a path from the page into a compiled-in asset. lookup_embedded drops one trailing slash,
 * percent-decodes with UTF-8 repair and drops one leading slash. serve_embedded then normalizes
 * the path and tries four keys in order, ending at "/index.html". The MIME type comes from a
 * sorted extension table, and for HTML pages the configured policy is completed with the asset
 * source's script hashes for that key. raw_uri_path and page_key are standalone helpers for
 * cutting a URI down to its path and naming a page's key.
 */
#include "appshell/core/embedded_lookup.hpp"

#include "common/util/ascii_case.hpp"
#include "common/util/percent_encoding.hpp"

#include <algorithm>
#include <array>
#include <glib.h>
#include <memory>
#include <ranges>

namespace appshell {

namespace {

// One row of the extension table. The extension is lower case so it can be compared after
// ascii_lower.
struct MimeRow {
    std::string_view extension;
    std::string_view type;
};

// The file kinds of a web user interface, sorted by extension for bisection.
constexpr std::array<MimeRow, 22> mime_rows{{
    {"css", "text/css"},
    {"gif", "image/gif"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"map", "text/plain"},
    {"mjs", "application/javascript"},
    {"otf", "application/font-sfnt"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
    {"webmanifest", "application/manifest+json"},
    {"webp", "image/webp"},
    {"woff", "application/font-woff"},
    {"woff2", "font/woff2"},
    {"xml", "text/xml"},
}};

// Returned when a name has no usable extension or an unknown one.
constexpr std::string_view octet_stream = "application/octet-stream";

// The path's components joined by "/": empty and "." components fall away.
std::string normalize(std::string_view path) {
    std::string joined;
    // For example, "//a/./b/" becomes "a/b". An empty input or "." yields an empty string.
    for (auto part : path | std::views::split('/')) {
        std::string_view component(part.begin(), part.end());
        if (component.empty() || component == ".") {
            continue;
        }
        if (!joined.empty()) {
            joined += '/';
        }
        joined += component;
    }
    return joined;
}

// Strips only spaces and tabs. A string made only of those becomes empty.
std::string trim_spaces(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

std::string_view raw_uri_path(std::string_view uri) {
    auto rest = uri;
    if (const auto authority = rest.find("://"); authority != std::string_view::npos) {
        rest.remove_prefix(authority + 3);
        const auto slash = rest.find('/');
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    return rest.substr(0, rest.find_first_of("?#"));
}

std::string percent_decode(std::string_view text) {
    const std::string bytes = zuvo::percent_decoded(text);
    // The library's repair takes a NUL for a fault, so it mends the runs between them.
    std::string repaired;
    repaired.reserve(bytes.size());
    std::size_t start = 0;
    while (true) {
        // find returns npos when no NUL remains, so min clamps the end to size and the last run is
        // handled before the loop returns.
        const auto end = std::min(bytes.find('\0', start), bytes.size());
        std::unique_ptr<gchar, decltype(&g_free)> valid(
            g_utf8_make_valid(bytes.data() + start, static_cast<gssize>(end - start)), g_free);
        // The repaired run is appended as a C string, which is correct because the run contains no
        // NUL.
        repaired += valid.get();
        if (end == bytes.size()) {
            return repaired;
        }
        // The NUL that split the runs is put back, so decoded NUL bytes survive the repair.
        repaired += '\0';
        start = end + 1;
    }
}

std::string mime_type_for(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    // Only the last path component is examined. Names like ".env" (dot first) or "file." (dot
    // last) have no extension and get octet-stream.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
        return std::string(octet_stream);
    }
    const std::string extension = zuvo::ascii_lower(name.substr(dot + 1));
    // This bisection only works while mime_rows stays sorted by extension. A row added out of
    // order can make lookups miss. For example, "/x/App.JS" lowers to "js" and finds
    // text/javascript.
    const auto row =
        std::ranges::lower_bound(mime_rows, std::string_view(extension), {}, &MimeRow::extension);
    // lower_bound returns the first row not less than the key, so an exact match must still be
    // checked.
    if (row == mime_rows.end() || row->extension != extension) {
        return std::string(octet_stream);
    }
    return std::string(row->type);
}

// Splits the policy on ';', trims each directive, drops empty ones and rejoins with "; ". For
// example, "default-src 'self';script-src 'self'" with source 'sha256-x' becomes "default-src
// 'self'; script-src 'self' 'sha256-x'". If the policy has no script-src directive, the sources
// are not added anywhere.
std::string complete_policy(std::string_view csp, const std::vector<std::string>& sources,
                            const std::vector<std::string>& unmodified_directives) {
    const bool keep_script_src =
        std::ranges::find(unmodified_directives, "script-src") != unmodified_directives.end();
    std::string completed;
    for (auto part : csp | std::views::split(';')) {
        std::string directive = trim_spaces(std::string_view(part.begin(), part.end()));
        if (directive.empty()) {
            continue;
        }
        // The directive name ends at the first space, so a bare "script-src" with no sources still
        // matches.
        const auto name = std::string_view(directive).substr(0, directive.find(' '));
        if (name == "script-src" && !keep_script_src) {
            for (const auto& source : sources) {
                directive += ' ';
                directive += source;
            }
        }
        if (!completed.empty()) {
            completed += "; ";
        }
        completed += directive;
    }
    return completed;
}

// For example, "" gives "/index.html" and "a//b" gives "/a/b".
std::string page_key(std::string_view decoded_path) {
    const std::string path = normalize(decoded_path);
    return "/" + (path.empty() ? std::string("index.html") : path);
}

// Without a configured policy, pages get no header. A null asset source still completes the
// policy, just with no hashes.
std::optional<std::string> page_policy_for(const AssetSource* assets, const PagePolicy& policy,
                                           std::string_view key) {
    if (!policy.csp) {
        return std::nullopt;
    }
    return complete_policy(*policy.csp,
                           assets ? assets->csp_hashes(key) : std::vector<std::string>{},
                           policy.unmodified_directives);
}

std::optional<EmbeddedAsset> serve_embedded(const AssetSource& assets, const PagePolicy& policy,
                                            std::string_view decoded_path) {
    std::string path = normalize(decoded_path);
    if (path.empty()) {
        path = "index.html";
    }
    // For example, "about" tries "/about", "/about.html", "/about/index.html" and then
    // "/index.html", so an unknown path is served the index page.
    const std::array<std::string, 4> candidates{path, path + ".html", path + "/index.html",
                                                "index.html"};
    for (const auto& candidate : candidates) {
        const std::string key = "/" + normalize(candidate);
        auto bytes = assets.get(key);
        if (!bytes) {
            continue;
        }
        EmbeddedAsset asset{std::move(*bytes), mime_type_for(key), std::nullopt};
        // Only text/html types, which covers both .html and .htm, receive a policy.
        if (asset.mime_type == "text/html") {
            asset.content_security_policy = page_policy_for(&assets, policy, key);
        }
        return asset;
    }
    // None is returned only when even "/index.html" is absent from the assets.
    return std::nullopt;
}

std::optional<EmbeddedAsset> lookup_embedded(const AssetSource& assets, const PagePolicy& policy,
                                             std::string_view manifest_path) {
    std::string_view text = manifest_path;
    // The trailing slash is removed before decoding, so an encoded "%2F" at the end is not removed
    // here.
    if (text.ends_with('/')) {
        text.remove_suffix(1);
    }
    std::string decoded = percent_decode(text);
    if (decoded.starts_with('/')) {
        // Only one leading slash is dropped here; normalize removes any further empty components.
        decoded.erase(0, 1);
    }
    return serve_embedded(assets, policy, decoded);
}

} // namespace appshell

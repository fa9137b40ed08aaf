#pragma once

#include "appshell/core/app_handle.hpp"
#include "appshell/core/asset_source.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace appshell {

// How the shell completes the policy of the pages it serves.
struct PagePolicy {
    std::optional<std::string> csp;
    // Directives left exactly as written ("style-src").
    std::vector<std::string> unmodified_directives;
};

// The policy with "script-src" extended by the page's sources; directives listed
// as unmodified, and a policy without "script-src", stay as written.
std::string complete_policy(std::string_view csp, const std::vector<std::string>& sources,
                            const std::vector<std::string>& unmodified_directives);

// The key the embedded files are looked up by first for an already decoded path: its
// components joined by "/" behind a leading "/", "/index.html" for an empty path.
std::string page_key(std::string_view decoded_path);

// The policy header of the HTML page at `key`: the policy completed with the page's
// sources as the embedded pages carry it; none without a policy. `assets` may be none.
std::optional<std::string> page_policy_for(const AssetSource* assets, const PagePolicy& policy,
                                           std::string_view key);

// The content type sent for a file, chosen by its extension (ASCII case ignored).
std::string mime_type_for(std::string_view path);

// Serves an already decoded path (no leading "/" needed; "" is the start page):
// tries the key, the key + ".html", the key + "/index.html", then "index.html".
// None only when all four miss.
std::optional<EmbeddedAsset> serve_embedded(const AssetSource& assets, const PagePolicy& policy,
                                            std::string_view decoded_path);

// A manifest path: a trailing "/" removed, percent escapes decoded (invalid UTF-8
// replaced), one leading "/" removed; then served as above.
std::optional<EmbeddedAsset> lookup_embedded(const AssetSource& assets, const PagePolicy& policy,
                                             std::string_view manifest_path);

// The path of a URI, up to "?" or "#", still percent-encoded.
std::string_view raw_uri_path(std::string_view uri);

// Percent-decodes a URI path; invalid UTF-8 in the result becomes U+FFFD.
std::string percent_decode(std::string_view text);

} // namespace appshell

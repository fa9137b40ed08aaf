// The embedded scheme's request path: the address's path, percent-decoded, normalised and
// looked up with its fallbacks. Whatever the address, a file of the table is served (the
// start page at worst), the exact key wins when the table has it, an HTML page carries the
// policy completed with that page's own sources and no other file carries one; the decoded
// text is UTF-8 and the key is a plain "/"-joined path. A manifest path looked up the same
// way also lands in the table.

#include "appshell/core/embedded_lookup.hpp"
#include "appshell/testing/memory_assets.hpp"
#include "common/fuzz/check.hpp"
#include "common/json/utf8.hpp"

#include <string>

namespace {

using zuvo::fuzz::check;

appshell::testing::MemoryAssets::Files own_keys() {
    appshell::testing::MemoryAssets::Files files;
    for (const char* key : {"/index.html", "/metadata.json", "/app.js", "/settings.html",
                            "/dir/index.html", "/assets/a b.png", "/assets/fonts/x.ttf",
                            "/\xC3\xBCnicode.txt", "/%41.txt", "/dot.", "/.hidden"}) {
        files.emplace(key, key);
    }
    return files;
}

// Each file holds its own key, and each page has a source of its own beside a global one.
class Table : public appshell::testing::MemoryAssets {
  public:
    Table() : MemoryAssets(own_keys()) {}
    std::vector<std::string> csp_hashes(std::string_view key) const override {
        return {"'global'", source_of(key)};
    }
    static std::string source_of(std::string_view key) { return "'page:" + std::string(key) + "'"; }
    bool has(std::string_view key) const { return get(key).has_value(); }
};

const appshell::PagePolicy policy{"default-src 'self'; script-src 'self'; style-src 'self'",
                                  {"style-src"}};

// The served file is one of the table's, and its policy is the one its own page carries.
std::string check_served(const Table& table, const std::optional<appshell::EmbeddedAsset>& asset) {
    check(asset.has_value(), "every path serves a file, the start page at worst");
    const std::string key(asset->bytes.begin(), asset->bytes.end());
    check(table.has(key), "a served file lies in the table");
    check(asset->mime_type == appshell::mime_type_for(key), "the type is the served file's");
    if (asset->mime_type == "text/html") {
        check(asset->content_security_policy.has_value(), "an HTML page carries the policy");
        const auto& csp = *asset->content_security_policy;
        check(csp.find("script-src 'self' 'global' " + Table::source_of(key) + ";") !=
                  std::string::npos,
              "the page's own sources complete its script-src");
        check(csp.find("style-src 'self'") != std::string::npos &&
                  csp.find("'page:", csp.find("style-src")) == std::string::npos,
              "style-src stays as written");
    } else {
        check(!asset->content_security_policy, "only HTML pages carry the policy");
    }
    return key;
}

void check_key(std::string_view key) {
    check(key.starts_with('/') && key.size() > 1, "a key begins with \"/\" and names something");
    check(key.find("//") == std::string_view::npos && !key.ends_with('/'),
          "a key has no empty component");
    check(key.find("/./") == std::string_view::npos && !key.ends_with("/."),
          "a key has no \".\" component");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Table table;
    const std::string_view uri = zuvo::fuzz::text_of(data, size);

    const auto path = appshell::raw_uri_path(uri);
    check(path.empty() ||
              (path.data() >= uri.data() && path.data() + path.size() <= uri.data() + uri.size()),
          "the path is a part of the address");
    check(path.find_first_of("?#") == std::string_view::npos, "the path ends before the query");

    const auto decoded = appshell::percent_decode(path);
    check(zuvo::json::is_utf8(decoded), "the decoded path is UTF-8");
    if (path.find('%') == std::string_view::npos && zuvo::json::is_utf8(path)) {
        check(decoded == path, "a path without escapes decodes to itself");
    }

    const auto key = appshell::page_key(decoded);
    check_key(key);
    const auto served = check_served(table, appshell::serve_embedded(table, policy, decoded));
    if (table.has(key)) {
        check(served == key, "the exact key wins");
    }
    check_served(table, appshell::lookup_embedded(table, policy, uri));
    return 0;
}

// Keeps the shell's own origins off the network. The shell serves its schemes under their own
// names ("ota://localhost/"); their plain-HTTP spellings ("http://ota.localhost/") are loopback
// addresses here and would reach whatever listens on port 80. A content filter refuses every
// request to them, from any frame or worker, before it is sent.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <webkit2/webkit2.h>

namespace appshell {

// Content-blocker rules, in WebKit's JSON form, that refuse every request to the host
// "<name>.localhost" (with or without its final dot) of each name: any scheme, port or user
// information.
std::string local_origin_rules(const std::vector<std::string>& names);

struct ContentFilterUnref {
    void operator()(WebKitUserContentFilter* filter) const {
        webkit_user_content_filter_unref(filter);
    }
};
using ContentFilter = std::unique_ptr<WebKitUserContentFilter, ContentFilterUnref>;

// Compiles `rules` into a filter kept in `folder` under `identifier`. Main thread, before the
// loop runs: it runs the main context until the filter is ready.
std::expected<ContentFilter, std::string>
compile_content_filter(const std::filesystem::path& folder, const std::string& identifier,
                       std::string_view rules);

} // namespace appshell

/*
 * Builds WebKit content-blocker JSON that blocks each name's localhost host, and compiles it
 * synchronously. compile_content_filter starts the store's asynchronous save, then spins the
 * default main context until on_compiled has stored either the filter or an error message in a
 * Compiling held on the caller's stack.
 */
#include "appshell/gtk/origin_filter.hpp"

#include "appshell/gtk/gobject_ptr.hpp"

#include <boost/json.hpp>
#include <optional>

namespace appshell {

namespace {

// The rules' expressions know no alternation, so each name has a rule of its own.
std::string host_pattern(std::string_view name) {
    return "^[^:]+://([^/?#]*@)?" + std::string(name) + "\\.localhost\\.?[:/]";
}

struct Compiling {
    std::optional<std::expected<ContentFilter, std::string>> result;
};

void on_compiled(GObject* store, GAsyncResult* result, gpointer data) {
    auto& compiling = *static_cast<Compiling*>(data);
    GError* error = nullptr;
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
    if (filter == nullptr) {
        compiling.result = std::unexpected(error != nullptr ? error->message : "no filter");
        g_clear_error(&error);
        return;
    }
    compiling.result = ContentFilter(filter);
}

} // namespace

std::string local_origin_rules(const std::vector<std::string>& names) {
    boost::json::array rules;
    for (const auto& name : names) {
        rules.push_back(
            {{"trigger", {{"url-filter", host_pattern(name)}}}, {"action", {{"type", "block"}}}});
    }
    return boost::json::serialize(rules);
}

std::expected<ContentFilter, std::string>
compile_content_filter(const std::filesystem::path& folder, const std::string& identifier,
                       std::string_view rules) {
    GObjectPtr<WebKitUserContentFilterStore> store(
        webkit_user_content_filter_store_new(folder.c_str()));
    GBytes* source = g_bytes_new(rules.data(), rules.size());
    // on_compiled writes into this stack object, so the function cannot return before result is
    // set, which the loop below waits for.
    Compiling compiling;
    webkit_user_content_filter_store_save(store.get(), identifier.c_str(), source, nullptr,
                                          on_compiled, &compiling);
    g_bytes_unref(source);
    // The store answers through the main context; nothing else is waiting on it yet.
    while (!compiling.result) {
        g_main_context_iteration(nullptr, TRUE);
    }
    return std::move(*compiling.result);
}

} // namespace appshell

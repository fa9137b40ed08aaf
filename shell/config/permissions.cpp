/*
 * Holds the shell's compiled-in access-control data and the checks over it. Fixed command-name
 * lists per plugin feed three tables. The first is the permission manifests per namespace, with
 * allow and deny entries plus default sets. The second is the command grants keyed
 * "plugin:<plugin>|<command>" for local pages in the window "main", and the third is the numbered
 * scopes attached to the http and shell-execute grants. PermissionAuthority::check looks up a
 * command key in these tables, applying denials before grants and collecting scopes.
 * resolve_permission expands identifiers such as "core:default" through nested sets into command
 * keys.
 */
#include "shell/config/permissions.hpp"

#include "common/util/wildcard.hpp"

#include <algorithm>
#include <boost/json.hpp>
#include <fmt/format.h>
#include <span>

namespace zuvo::shell::config {

namespace {

using namespace std::string_view_literals;
using Names = std::span<const std::string_view>;

// The commands granted to the user interface, per plugin, in key order.
constexpr std::array app_granted{
    "bundle_type"sv,       "default_window_icon"sv, "identifier"sv,    "name"sv,
    "register_listener"sv, "remove_listener"sv,     "shell_version"sv, "version"sv};
constexpr std::array autostart_granted{"disable"sv, "enable"sv, "is_enabled"sv};
constexpr std::array event_granted{"emit"sv, "emit_to"sv, "listen"sv, "unlisten"sv};
constexpr std::array fs_granted{"copy_file"sv,
                                "create"sv,
                                "exists"sv,
                                "fstat"sv,
                                "ftruncate"sv,
                                "lstat"sv,
                                "mkdir"sv,
                                "open"sv,
                                "read"sv,
                                "read_dir"sv,
                                "read_file"sv,
                                "read_text_file"sv,
                                "read_text_file_lines"sv,
                                "read_text_file_lines_next"sv,
                                "remove"sv,
                                "rename"sv,
                                "seek"sv,
                                "stat"sv,
                                "truncate"sv,
                                "unwatch"sv,
                                "watch"sv,
                                "write"sv,
                                "write_file"sv,
                                "write_text_file"sv};
constexpr std::array http_granted{"fetch"sv, "fetch_cancel"sv, "fetch_cancel_body"sv,
                                  "fetch_read_body"sv, "fetch_send"sv};
constexpr std::array image_granted{"from_bytes"sv, "from_path"sv, "new"sv, "rgba"sv, "size"sv};
constexpr std::array menu_granted{"append"sv,
                                  "create_default"sv,
                                  "get"sv,
                                  "insert"sv,
                                  "is_checked"sv,
                                  "is_enabled"sv,
                                  "items"sv,
                                  "new"sv,
                                  "popup"sv,
                                  "prepend"sv,
                                  "remove"sv,
                                  "remove_at"sv,
                                  "set_accelerator"sv,
                                  "set_as_app_menu"sv,
                                  "set_as_help_menu_for_nsapp"sv,
                                  "set_as_window_menu"sv,
                                  "set_as_windows_menu_for_nsapp"sv,
                                  "set_checked"sv,
                                  "set_enabled"sv,
                                  "set_icon"sv,
                                  "set_text"sv,
                                  "text"sv};
constexpr std::array notification_granted{"batch"sv,
                                          "cancel"sv,
                                          "check_permissions"sv,
                                          "create_channel"sv,
                                          "delete_channel"sv,
                                          "get_active"sv,
                                          "get_pending"sv,
                                          "is_permission_granted"sv,
                                          "list_channels"sv,
                                          "notify"sv,
                                          "permission_state"sv,
                                          "register_action_types"sv,
                                          "register_listener"sv,
                                          "remove_active"sv,
                                          "request_permission"sv,
                                          "show"sv};
constexpr std::array os_granted{"arch"sv,   "exe_extension"sv, "family"sv,   "hostname"sv,
                                "locale"sv, "os_type"sv,       "platform"sv, "version"sv};
constexpr std::array path_granted{"basename"sv, "dirname"sv,   "extname"sv, "is_absolute"sv,
                                  "join"sv,     "normalize"sv, "resolve"sv, "resolve_directory"sv};
constexpr std::array process_granted{"exit"sv, "restart"sv};
constexpr std::array resources_granted{"close"sv};
constexpr std::array shell_granted{"execute"sv, "open"sv};
constexpr std::array tray_granted{"get_by_id"sv,
                                  "new"sv,
                                  "remove_by_id"sv,
                                  "set_icon"sv,
                                  "set_icon_as_template"sv,
                                  "set_menu"sv,
                                  "set_show_menu_on_left_click"sv,
                                  "set_temp_dir_path"sv,
                                  "set_title"sv,
                                  "set_tooltip"sv,
                                  "set_visible"sv};
constexpr std::array updater_granted{"check"sv, "download"sv, "download_and_install"sv,
                                     "install"sv};
constexpr std::array webview_granted{"get_all_webviews"sv, "internal_toggle_devtools"sv,
                                     "webview_position"sv, "webview_size"sv};
constexpr std::array window_granted{"available_monitors"sv,
                                    "current_monitor"sv,
                                    "cursor_position"sv,
                                    "get_all_windows"sv,
                                    "hide"sv,
                                    "inner_position"sv,
                                    "inner_size"sv,
                                    "internal_toggle_maximize"sv,
                                    "is_always_on_top"sv,
                                    "is_closable"sv,
                                    "is_decorated"sv,
                                    "is_enabled"sv,
                                    "is_focused"sv,
                                    "is_fullscreen"sv,
                                    "is_maximizable"sv,
                                    "is_maximized"sv,
                                    "is_minimizable"sv,
                                    "is_minimized"sv,
                                    "is_resizable"sv,
                                    "is_visible"sv,
                                    "monitor_from_point"sv,
                                    "outer_position"sv,
                                    "outer_size"sv,
                                    "primary_monitor"sv,
                                    "scale_factor"sv,
                                    "start_dragging"sv,
                                    "theme"sv,
                                    "title"sv};
// The protected-storage plugin that keeps the account token and the preshared key.
constexpr std::array secure_storage_granted{"delete"sv, "get"sv, "set"sv};

// Commands the namespaces publish that the grant leaves out.
constexpr std::array window_withheld{"close"sv,        "create"sv,    "destroy"sv, "maximize"sv,
                                     "minimize"sv,     "set_size"sv,  "show"sv,    "unmaximize"sv,
                                     "set_position"sv, "unminimize"sv};
constexpr std::array webview_withheld{"create_webview"sv, "create_webview_window"sv};
constexpr std::array shell_withheld{"kill"sv, "spawn"sv, "stdin_write"sv};
constexpr std::array log_withheld{"log"sv};
// The empty list for namespaces that grant or withhold nothing.
constexpr std::array<std::string_view, 0> nothing{};

// One manifest namespace and the plugin its commands belong to.
struct NamespaceCommands {
    // The namespace as identifiers spell it, such as "core:window".
    std::string_view name;
    std::string_view plugin;
    // Commands that get allow and deny entries and also make up the namespace's default set.
    Names granted;
    // Commands that get allow and deny entries but stay out of the default set.
    Names withheld;
};

// "core" has no commands of its own; manifests gives it a default set naming other namespaces'
// defaults. "log" withholds its only command, so it has no default set. Names must be unique,
// because manifests keeps only the first emplaced entry for a name.
constexpr std::array namespaces{
    NamespaceCommands{"autostart", "autostart", autostart_granted, nothing},
    NamespaceCommands{"core", "", nothing, nothing},
    NamespaceCommands{"core:app", "app", app_granted, nothing},
    NamespaceCommands{"core:event", "event", event_granted, nothing},
    NamespaceCommands{"core:image", "image", image_granted, nothing},
    NamespaceCommands{"core:menu", "menu", menu_granted, nothing},
    NamespaceCommands{"core:path", "path", path_granted, nothing},
    NamespaceCommands{"core:resources", "resources", resources_granted, nothing},
    NamespaceCommands{"core:tray", "tray", tray_granted, nothing},
    NamespaceCommands{"core:webview", "webview", webview_granted, webview_withheld},
    NamespaceCommands{"core:window", "window", window_granted, window_withheld},
    NamespaceCommands{"fs", "fs", fs_granted, nothing},
    NamespaceCommands{"http", "http", http_granted, nothing},
    NamespaceCommands{"log", "log", nothing, log_withheld},
    NamespaceCommands{"notification", "notification", notification_granted, nothing},
    NamespaceCommands{"os", "os", os_granted, nothing},
    NamespaceCommands{"process", "process", process_granted, nothing},
    NamespaceCommands{"shell", "shell", shell_granted, shell_withheld},
    NamespaceCommands{"updater", "updater", updater_granted, nothing},
};

// One plugin's granted commands as they enter the grant table. "secure-storage" appears here but
// has no manifest namespace, so its commands are granted while no identifier resolves to them.
struct PluginGrant {
    std::string_view plugin;
    Names commands;
    // How many identical grant entries each of the plugin's command keys receives.
    int grants_per_key;
};

// The file commands are granted twice, as the resolved grant holds them.
constexpr std::array plugin_grants{
    PluginGrant{"app", app_granted, 1},
    PluginGrant{"autostart", autostart_granted, 1},
    PluginGrant{"event", event_granted, 1},
    PluginGrant{"fs", fs_granted, 2},
    PluginGrant{"http", http_granted, 1},
    PluginGrant{"image", image_granted, 1},
    PluginGrant{"menu", menu_granted, 1},
    PluginGrant{"notification", notification_granted, 1},
    PluginGrant{"os", os_granted, 1},
    PluginGrant{"path", path_granted, 1},
    PluginGrant{"process", process_granted, 1},
    PluginGrant{"resources", resources_granted, 1},
    PluginGrant{"secure-storage", secure_storage_granted, 1},
    PluginGrant{"shell", shell_granted, 1},
    PluginGrant{"tray", tray_granted, 1},
    PluginGrant{"updater", updater_granted, 1},
    PluginGrant{"webview", webview_granted, 1},
    PluginGrant{"window", window_granted, 1},
};

// Attaches a scope number, which is a key of command_scopes, to a granted command key.
struct ScopedCommand {
    std::string_view key;
    std::uint64_t scope;
};

constexpr std::array scoped_commands{
    ScopedCommand{"plugin:http|fetch", 1},
    ScopedCommand{"plugin:http|fetch_cancel", 2},
    ScopedCommand{"plugin:http|fetch_send", 3},
    ScopedCommand{"plugin:http|fetch_read_body", 4},
    ScopedCommand{"plugin:http|fetch_cancel_body", 5},
    ScopedCommand{"plugin:shell|execute", 6},
};

// A bound on sets naming sets; the compiled-in ones nest two deep.
constexpr int max_set_depth = 8;

// For example, ("window", "hide") gives "plugin:window|hide".
std::string command_key(std::string_view plugin, std::string_view command) {
    return fmt::format("plugin:{}|{}", plugin, command);
}

// "read_text_file" becomes "read-text-file", the spelling manifest entry names use.
std::string hyphenated(std::string_view command) {
    std::string name(command);
    std::ranges::replace(name, '_', '-');
    return name;
}

// boost::json::parse throws on malformed text, so each literal passed here must be valid JSON.
std::vector<boost::json::value> parsed(std::initializer_list<std::string_view> entries) {
    std::vector<boost::json::value> values;
    for (const auto entry : entries) {
        values.push_back(boost::json::parse(entry));
    }
    return values;
}

PermissionManifest manifest_of(const NamespaceCommands& space) {
    PermissionManifest manifest;
    for (const auto names : {space.granted, space.withheld}) {
        for (const auto command : names) {
            // emplace keeps an existing entry, so a command listed twice keeps its first allow and
            // deny entries.
            manifest.permissions.emplace("allow-" + hyphenated(command),
                                         Permission{{std::string(command)}, {}});
            manifest.permissions.emplace("deny-" + hyphenated(command),
                                         Permission{{}, {std::string(command)}});
        }
    }
    if (!space.granted.empty()) {
        // What this program grants of the namespace is its default.
        auto& defaults = manifest.sets["default"];
        for (const auto command : space.granted) {
            // Default members are full identifiers, such as "core:window:allow-hide" for the
            // granted "hide", so resolving "core:window:default" reaches back into this same
            // manifest.
            defaults.push_back(fmt::format("{}:allow-{}", space.name, hyphenated(command)));
        }
    }
    return manifest;
}

std::map<std::string, PermissionManifest, std::less<>> manifests() {
    std::map<std::string, PermissionManifest, std::less<>> by_namespace;
    for (const auto& space : namespaces) {
        by_namespace.emplace(space.name, manifest_of(space));
    }
    // The loop already created "core" with no sets. This gives it a default set naming nine
    // namespace defaults, so "core:default" expands through two levels.
    by_namespace["core"].sets["default"] = {
        "core:path:default",      "core:event:default", "core:window:default",
        "core:webview:default",   "core:app:default",   "core:image:default",
        "core:resources:default", "core:menu:default",  "core:tray:default"};
    return by_namespace;
}

CommandGrants granted_commands() {
    // Each grant covers local pages in a window whose label matches "main", with no scope. Since
    // the pattern has no wildcard, only the label "main" itself matches.
    const GrantedCommand grant{LocalContext{}, {"main"}, {}, std::nullopt};
    CommandGrants granted;
    for (const auto& plugin : plugin_grants) {
        for (const auto command : plugin.commands) {
            // A key listed twice keeps its first entry, since emplace does not overwrite.
            granted.emplace(command_key(plugin.plugin, command),
                            std::vector<GrantedCommand>(plugin.grants_per_key, grant));
        }
    }
    for (const auto& scoped : scoped_commands) {
        // at throws std::out_of_range for a key with no grant, so every entry of scoped_commands
        // must name a command in plugin_grants. Only the first grant of a key gets the scope.
        granted.at(std::string(scoped.key)).front().scope = scoped.scope;
    }
    return granted;
}

std::map<std::uint64_t, CommandScope> command_scopes() {
    std::map<std::uint64_t, CommandScope> scopes;
    for (std::uint64_t number = 1; number <= 5; ++number) {
        scopes.emplace(
            number, CommandScope{parsed({R"({"url":"http://*"})", R"({"url":"https://*"})"}), {}});
    }
    // Scope 6, for shell execute, names one sidecar program and the arguments it may take.
    scopes.emplace(
        6,
        CommandScope{parsed({R"({"args":["--ui",{"validator":"--daemon|--install|--uninstall"}],)"
                             R"("name":"sidecar/daemon","sidecar":true})"}),
                     {}});
    return scopes;
}

// Keyed by plugin name; check attaches this scope to every allowed command of that plugin.
std::map<std::string, CommandScope, std::less<>> global_scopes() {
    // Only the temporary folder, where the installer leaves its language file: the user's
    // data folder is shared with every other program, and the client's own holds the bundle
    // store and the credentials.
    return {{"fs", CommandScope{parsed({R"({"path":"$TEMP"})", R"({"path":"$TEMP/*"})",
                                        R"({"path":"$TEMP"})", R"({"path":"$TEMP/*"})"}),
                                {}}}};
}

// A local grant matches only local pages. A remote grant matches only non-local callers whose
// address fits its pattern.
bool context_matches(const GrantContext& context, const Caller& caller) {
    if (std::holds_alternative<LocalContext>(context)) {
        return caller.local_page;
    }
    return !caller.local_page &&
           zuvo::wildcard_match(std::get<RemoteContext>(context).url_pattern, caller.url);
}

// An empty pattern list matches no label.
bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::ranges::any_of(patterns, [label](const std::string& pattern) {
        return zuvo::wildcard_match(pattern, label);
    });
}

// The context must match, and then either the window or the webview label must match. The grants
// here list no webview patterns, so only the window label decides.
bool grant_matches(const GrantedCommand& grant, const Caller& caller) {
    return context_matches(grant.context, caller) &&
           (any_matches(grant.window_patterns, caller.window_label) ||
            any_matches(grant.webview_patterns, caller.webview_label));
}

// The same text is given for every refusal, whatever the reason.
std::string refusal(std::string_view command) {
    return fmt::format("Command {} not allowed by ACL", command);
}

// "core:window:allow-hide" names the namespace "core:window" and the entry "allow-hide".
std::optional<std::pair<std::string_view, std::string_view>> split_identifier(std::string_view id) {
    // The split is at the last colon, so namespaces may contain colons. No colon, a leading colon
    // or a trailing colon gives nothing.
    const auto colon = id.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == id.size()) {
        return std::nullopt;
    }
    return std::pair{id.substr(0, colon), id.substr(colon + 1)};
}

// "core:window" gives the plugin "window"; other namespace names already are the plugin name.
std::string_view plugin_of_namespace(std::string_view space) {
    return space.starts_with("core:") ? space.substr(5) : space;
}

} // namespace

PermissionAuthority::PermissionAuthority(PermissionSet permissions)
    : permissions_(std::move(permissions)) {}

// The order of steps matters. Keys without "plugin:" are decided by application_permissions alone.
// A matching denial refuses the call even when a grant also matches, and only after that are the
// grants searched. The result carries the scopes of all matching grants plus the plugin's global
// scope.
std::expected<AllowedCall, std::string> PermissionAuthority::check(std::string_view command,
                                                                   const Caller& caller) const {
    if (!command.starts_with("plugin:")) {
        if (!permissions_.application_permissions) {
            return AllowedCall{};
        }
        // No manifest publishes the program's commands, so nothing could grant one.
        return std::unexpected(refusal(command));
    }
    if (const auto denied = permissions_.denied.find(command);
        denied != permissions_.denied.end()) {
        if (std::ranges::any_of(denied->second, [&caller](const GrantedCommand& denial) {
                return grant_matches(denial, caller);
            })) {
            return std::unexpected(refusal(command));
        }
    }
    const auto granted = permissions_.granted.find(command);
    if (granted == permissions_.granted.end()) {
        return std::unexpected(refusal(command));
    }
    AllowedCall call;
    bool kept = false;
    // Scopes from every matching grant are collected. A scope number missing from command_scopes
    // is skipped without refusing the call.
    for (const auto& grant : granted->second) {
        if (!grant_matches(grant, caller)) {
            continue;
        }
        kept = true;
        if (grant.scope) {
            if (const auto scope = permissions_.command_scopes.find(*grant.scope);
                scope != permissions_.command_scopes.end()) {
                call.command_scopes.push_back(scope->second);
            }
        }
    }
    // Grants exist for the key, but none fits this caller's context and labels.
    if (!kept) {
        return std::unexpected(refusal(command));
    }
    // The plugin name lies between "plugin:" and "|", so "plugin:fs|read" gives "fs". A key
    // without "|" gives everything after "plugin:".
    const auto plugin = command.substr(7, command.find('|') - 7);
    if (const auto global = permissions_.global_scopes.find(plugin);
        global != permissions_.global_scopes.end()) {
        // For fs this is the temporary-folder scope, whatever the command.
        call.global_scope = global->second;
    }
    return call;
}

bool PermissionAuthority::allows(std::string_view command_key,
                                 std::string_view window_label) const {
    // Keys without "plugin:" are refused here even where check would allow them.
    if (!command_key.starts_with("plugin:")) {
        return false;
    }
    // A local-page caller with no address, with the given window label used for both label fields.
    const Caller caller{true, {}, std::string(window_label), std::string(window_label)};
    return check(command_key, caller).has_value();
}

std::expected<ResolvedPermission, std::string>
PermissionAuthority::resolve_permission(std::string_view identifier) const {
    ResolvedPermission resolved;
    // A failure partway through may leave entries in resolved, but they are discarded along with
    // it.
    if (auto done = resolve_into(identifier, 0, resolved); !done) {
        return std::unexpected(done.error());
    }
    return resolved;
}

// Set names are tried before permission names, so when a set and a permission share a name, the
// set is what resolves.
std::expected<void, std::string> PermissionAuthority::resolve_into(std::string_view identifier,
                                                                   int depth,
                                                                   ResolvedPermission& into) const {
    const auto parts = split_identifier(identifier);
    if (!parts) {
        return std::unexpected(fmt::format("Invalid permission identifier: {}", identifier));
    }
    const auto [space, name] = *parts;
    const auto manifest = permissions_.manifests.find(space);
    if (manifest == permissions_.manifests.end()) {
        return std::unexpected(fmt::format("Unknown permission namespace: {}", space));
    }
    if (const auto set = manifest->second.sets.find(name); set != manifest->second.sets.end()) {
        // Depth starts at 0 and rises by one per set entered, so at most eight levels of sets
        // expand. "core:default" at depth 0 reaches "core:window:default" at depth 1, and that
        // set's allow entries resolve at depth 2.
        if (depth >= max_set_depth) {
            return std::unexpected(fmt::format("Permission sets nest too deeply: {}", identifier));
        }
        for (const auto& member : set->second) {
            if (auto done = resolve_into(member, depth + 1, into); !done) {
                // The first failing member aborts the whole expansion with its error.
                return done;
            }
        }
        return {};
    }
    const auto permission = manifest->second.permissions.find(name);
    if (permission == manifest->second.permissions.end()) {
        return std::unexpected(fmt::format("Unknown permission: {}", identifier));
    }
    const auto plugin = plugin_of_namespace(space);
    // "core:window:allow-hide" adds "plugin:window|hide" to the allowed keys.
    for (const auto& command : permission->second.allow) {
        into.allowed.push_back(command_key(plugin, command));
    }
    for (const auto& command : permission->second.deny) {
        into.denied.push_back(command_key(plugin, command));
    }
    return {};
}

PermissionSet granted_permissions() {
    PermissionSet permissions;
    permissions.manifests = manifests();
    permissions.granted = granted_commands();
    permissions.command_scopes = command_scopes();
    permissions.global_scopes = global_scopes();
    // With this false, check lets through every command key that does not start with "plugin:".
    permissions.application_permissions = false;
    return permissions;
}

std::shared_ptr<const PermissionAuthority> permission_authority() {
    // Builds a fresh permission set on each call and shares it as a const authority.
    return std::make_shared<const PermissionAuthority>(granted_permissions());
}

// Unlike check, this ignores the caller and returns the first scope found among the key's grants.
// Unscoped and unknown keys give nothing.
std::optional<CommandScope> command_scope_of(const PermissionSet& permissions,
                                             std::string_view command_key) {
    const auto granted = permissions.granted.find(command_key);
    if (granted == permissions.granted.end()) {
        return std::nullopt;
    }
    for (const auto& grant : granted->second) {
        if (grant.scope) {
            if (const auto scope = permissions.command_scopes.find(*grant.scope);
                scope != permissions.command_scopes.end()) {
                return scope->second;
            }
        }
    }
    return std::nullopt;
}

} // namespace zuvo::shell::config

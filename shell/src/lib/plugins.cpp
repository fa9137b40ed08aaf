/*
 * Assembles the program's plugin list and converts the JSON permission grants into the scope types
 * that the http, fs and shell plugins take. patterns and program filter the allow and deny
 * entries, dropping any entry of an unexpected shape. Each scope builder returns an empty scope
 * when its grant is absent. program_plugins reads the granted permissions once, builds the plugins
 * in set-up order, and add_plugins registers them on the builder in that same order.
 */
#include "shell/src/lib/plugins.hpp"

#include "appshell/plugins/app/app_plugin.hpp"
#include "appshell/plugins/autostart/autostart_plugin.hpp"
#include "appshell/plugins/event/event_plugin.hpp"
#include "appshell/plugins/fs/fs_plugin.hpp"
#include "appshell/plugins/http/http_plugin.hpp"
#include "appshell/plugins/notification/notification_plugin.hpp"
#include "appshell/plugins/os/os_plugin.hpp"
#include "appshell/plugins/path/path_plugin.hpp"
#include "appshell/plugins/process/process_plugin.hpp"
#include "appshell/plugins/secure_storage/secure_storage_plugin.hpp"
#include "appshell/plugins/shell/shell_plugin.hpp"
#include "appshell/plugins/updater/updater_plugin.hpp"
#include "appshell/plugins/window/window_plugin.hpp"
#include "shell/config/context.hpp"
#include "shell/src/lib/page_settings.hpp"
#include "shell/src/ota/storage_carry.hpp"
#include "zuvo_build_settings.hpp"

#include <boost/json.hpp>

namespace zuvo::shell {

namespace {

using Patterns = std::vector<std::string>;

// The text under `key` of each entry.
Patterns patterns(const std::vector<boost::json::value>& entries, std::string_view key) {
    // Entries that are not objects, or whose key is missing or not a string, are skipped without
    // an error. For example, [{"url":"a"}, {"url":5}, "b"] yields the single pattern "a".
    Patterns found;
    for (const auto& entry : entries) {
        const auto* object = entry.if_object();
        const auto* pattern = object ? object->if_contains(key) : nullptr;
        if (pattern != nullptr && pattern->is_string()) {
            found.emplace_back(pattern->get_string());
        }
    }
    return found;
}

// {"name": text, "sidecar": bool?, "args": [text | {"validator": text}]}.
std::optional<appshell::ShellProgram> program(const boost::json::value& entry) {
    // A malformed part anywhere in an entry rejects the whole entry, not just that field.
    const auto* object = entry.if_object();
    const auto* name = object ? object->if_contains("name") : nullptr;
    if (name == nullptr || !name->is_string()) {
        return std::nullopt;
    }
    // sidecar stays false when the key is absent, but any non-boolean value rejects the entry.
    appshell::ShellProgram program{std::string(name->get_string()), false, {}};
    if (const auto* sidecar = object->if_contains("sidecar")) {
        if (!sidecar->is_bool()) {
            return std::nullopt;
        }
        program.sidecar = sidecar->get_bool();
    }
    if (const auto* args = object->if_contains("args")) {
        if (!args->is_array()) {
            return std::nullopt;
        }
        for (const auto& arg : args->get_array()) {
            // A string argument is kept as literal text, and an object with a string "validator"
            // becomes an ArgValidator. For example, ["-c", {"validator":"v"}] gives two arguments,
            // while ["-c", 3] drops the whole program.
            const auto* validator =
                arg.is_object() ? arg.get_object().if_contains("validator") : nullptr;
            if (arg.is_string()) {
                program.args.emplace_back(std::string(arg.get_string()));
            } else if (validator != nullptr && validator->is_string()) {
                program.args.emplace_back(
                    appshell::ArgValidator{std::string(validator->get_string())});
            } else {
                return std::nullopt;
            }
        }
    }
    return program;
}

// Rejected entries are simply dropped. A malformed entry in a deny list therefore denies nothing.
std::vector<appshell::ShellProgram> programs(const std::vector<boost::json::value>& entries) {
    std::vector<appshell::ShellProgram> found;
    for (const auto& entry : entries) {
        if (auto admitted = program(entry)) {
            found.push_back(std::move(*admitted));
        }
    }
    return found;
}

} // namespace

appshell::ShellScope shell_scope(const config::PermissionSet& permissions) {
    // The scope is looked up by the command's permission name; without a grant, an empty
    // ShellScope is returned.
    const auto scope = config::command_scope_of(permissions, "plugin:shell|execute");
    if (!scope) {
        return {};
    }
    return {programs(scope->allow), programs(scope->deny)};
}

appshell::HttpScope http_scope(const config::PermissionSet& permissions) {
    // The five fetch commands carry copies of one scope; the one of fetch stands for all.
    const auto scope = config::command_scope_of(permissions, "plugin:http|fetch");
    if (!scope) {
        return {};
    }
    return {patterns(scope->allow, "url"), patterns(scope->deny, "url")};
}

appshell::FsScope fs_scope(const config::PermissionSet& permissions) {
    // The fs scope is taken from the global scopes under "fs", not from a command scope as for
    // http and shell.
    const auto scope = permissions.global_scopes.find("fs");
    if (scope == permissions.global_scopes.end()) {
        return {};
    }
    return {patterns(scope->second.allow, "path"), patterns(scope->second.deny, "path")};
}

std::vector<std::unique_ptr<appshell::Plugin>> program_plugins() {
    // Read once and shared by all three scope builders below.
    const auto permissions = config::granted_permissions();
    std::vector<std::unique_ptr<appshell::Plugin>> plugins;
    // The shell's own services.
    plugins.push_back(appshell::make_app_plugin(
        {config::product_name, config::package_version, build_settings::app_identifier}));
    plugins.push_back(appshell::make_event_plugin());
    plugins.push_back(appshell::make_path_plugin());
    plugins.push_back(appshell::make_window_plugin());
    // The program's plugins, in the order they are set up; the single instance is
    // the builder's own.
    plugins.push_back(appshell::make_http_plugin(http_scope(permissions)));
    plugins.push_back(appshell::make_notification_plugin({config::product_name}));
    plugins.push_back(appshell::make_shell_plugin(shell_scope(permissions)));
    // The updater receives a single endpoint, the public key, the running package version and the
    // path of the built program from ZUVO_BUILT_PROGRAM.
    appshell::UpdaterSettings updater;
    updater.endpoints = {config::updater_endpoint()};
    updater.pubkey = config::updater_public_key();
    updater.current_version = config::package_version;
    updater.build_output = ZUVO_BUILT_PROGRAM;
    plugins.push_back(appshell::make_updater_plugin(std::move(updater)));
    plugins.push_back(appshell::make_process_plugin());
    plugins.push_back(appshell::make_os_plugin());
    plugins.push_back(appshell::make_fs_plugin(fs_scope(permissions)));
    appshell::AutostartSettings autostart;
    autostart.app_id = build_settings::app_identifier;
    autostart.app_name = config::product_name;
    plugins.push_back(appshell::make_autostart_plugin(std::move(autostart)));
    // The page's protected credentials, and its storage carried to downloaded bundles.
    plugins.push_back(appshell::make_secure_storage_plugin(
        {.application_id = build_settings::app_identifier,
         .file_only = build_settings::credentials_in_data_folder}));
    plugins.push_back(ota::make_storage_carry_plugin());
    // The build's service addresses for the page.
    plugins.push_back(make_page_settings_plugin());
    // The vector's order is the set-up order that add_plugins keeps.
    return plugins;
}

void add_plugins(appshell::Builder& builder) {
    // The temporary vector lives until the loop ends. Each plugin is moved out in turn, leaving
    // null pointers in the discarded vector.
    for (auto& plugin : program_plugins()) {
        builder.plugin(std::move(plugin));
    }
}

} // namespace zuvo::shell

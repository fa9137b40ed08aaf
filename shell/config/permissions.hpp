#pragma once

#include "appshell/core/context.hpp"

#include <boost/json/value.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zuvo::shell::config {

// Pages the shell serves itself: its embedded files and its own URI schemes.
struct LocalContext {
    friend bool operator==(const LocalContext&, const LocalContext&) = default;
};
// Pages from an address that matches the pattern.
struct RemoteContext {
    std::string url_pattern;
    friend bool operator==(const RemoteContext&, const RemoteContext&) = default;
};
using GrantContext = std::variant<LocalContext, RemoteContext>;

// One grant of a command: where it may be called from, and the scope it carries.
struct GrantedCommand {
    GrantContext context;
    std::vector<std::string> window_patterns;  // matched against the window's label
    std::vector<std::string> webview_patterns; // matched against the web view's label
    std::optional<std::uint64_t> scope;
    friend bool operator==(const GrantedCommand&, const GrantedCommand&) = default;
};

// What a plugin may reach; the entries mean what the plugin makes of them.
struct CommandScope {
    std::vector<boost::json::value> allow;
    std::vector<boost::json::value> deny;
    friend bool operator==(const CommandScope&, const CommandScope&) = default;
};

// One permission a plugin namespace publishes: the commands it allows or denies.
struct Permission {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

// The permissions of one namespace ("allow-<command>", "deny-<command>" with the
// command's name spelt with hyphens) and its named sets of permission identifiers.
// Kept only to resolve permissions added while the program runs.
struct PermissionManifest {
    std::map<std::string, Permission, std::less<>> permissions;
    std::map<std::string, std::vector<std::string>, std::less<>> sets;
};

using CommandGrants = std::map<std::string, std::vector<GrantedCommand>, std::less<>>;

struct PermissionSet {
    std::map<std::string, PermissionManifest, std::less<>> manifests;
    CommandGrants granted;
    CommandGrants denied;
    std::map<std::uint64_t, CommandScope> command_scopes;
    std::map<std::string, CommandScope, std::less<>> global_scopes;
    // When false, the program's own commands are not checked at all.
    bool application_permissions = false;
};

// The page a call comes from.
struct Caller {
    bool local_page = false; // served by the shell itself
    std::string url;
    std::string window_label;
    std::string webview_label;
};

// What a call that passed the check carries to its plugin.
struct AllowedCall {
    std::vector<CommandScope> command_scopes; // of the kept grants that have one
    std::optional<CommandScope> global_scope; // of the plugin
};

// The command keys a permission identifier ("fs:allow-read-file", "core:default")
// stands for.
struct ResolvedPermission {
    std::vector<std::string> allowed;
    std::vector<std::string> denied;
};

class PermissionAuthority : public appshell::CommandAuthority {
  public:
    explicit PermissionAuthority(PermissionSet permissions);

    // The check of one call; a refusal is "Command {} not allowed by ACL".
    std::expected<AllowedCall, std::string> check(std::string_view command,
                                                  const Caller& caller) const;
    // For the bridge, which asks only about plugin commands of the shell's own pages,
    // where window and web view share one label.
    bool allows(std::string_view command_key, std::string_view window_label) const override;

    std::expected<ResolvedPermission, std::string>
    resolve_permission(std::string_view identifier) const;

    const PermissionSet& permissions() const { return permissions_; }

  private:
    std::expected<void, std::string> resolve_into(std::string_view identifier, int depth,
                                                  ResolvedPermission& into) const;

    PermissionSet permissions_;
};

// The compiled-in set the user interface is granted: window "main", local pages.
PermissionSet granted_permissions();

std::shared_ptr<const PermissionAuthority> permission_authority();

// The scope of a granted command's grant, if it has one ("plugin:shell|execute").
std::optional<CommandScope> command_scope_of(const PermissionSet& permissions,
                                             std::string_view command_key);

} // namespace zuvo::shell::config

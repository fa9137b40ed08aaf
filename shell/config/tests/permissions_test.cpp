/*
 * Tests the authority returned by permission_authority(). It covers which commands check lets each
 * caller invoke and with what scopes, plus the shape of the compiled grant set and its manifests.
 * It also covers the bridge's allows question and how resolve_permission expands identifiers and
 * sets. Small hand-built PermissionSets then exercise denial, remote contexts, webview patterns,
 * application permissions and scope collection. One shared authority is built lazily.
 */
#include "shell/config/permissions.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace {

using namespace zuvo::shell::config;
namespace json = boost::json;

const PermissionAuthority& authority() {
    // Built on first use and kept for the process; the result is dereferenced, so every test reads
    // the same authority.
    static const auto built = permission_authority();
    return *built;
}

Caller from_main() {
    // The fields are local flag, page address, window label and webview label; here a local start
    // page with window and webview both "main".
    return {true, "app://localhost/index.html", "main", "main"};
}

struct CheckCase {
    const char* name;
    std::string command;
    Caller caller;
    bool allowed;
};

class CompiledCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(CompiledCheck, AllowsOrRefusesWithTheAclText) {
    const auto& c = GetParam();
    const auto result = authority().check(c.command, c.caller);
    if (c.allowed) {
        EXPECT_TRUE(result) << result.error();
    } else {
        ASSERT_FALSE(result);
        // A refusal must carry this exact message naming the command.
        EXPECT_EQ(result.error(), "Command " + c.command + " not allowed by ACL");
    }
}

// Local, but in window "other"; remote_page clears the local flag, and the third caller puts
// webview "main" inside window "other".
const Caller other_window{true, "app://localhost/index.html", "other", "other"};
const Caller remote_page{false, "https://example.test/", "main", "main"};
const Caller main_webview_in_other_window{true, "app://localhost/", "other", "main"};

// Program commands pass from any caller, remote included. Plugin commands need a grant for window
// "main" on a local page, and window patterns match the window label, never the webview's. Log is
// refused though its manifest exists. Keys match exactly: case, a missing command part, an empty
// plugin name and a trailing space all fail.
INSTANTIATE_TEST_SUITE_P(
    Grant, CompiledCheck,
    testing::Values(
        CheckCase{"ProgramCommand", "vpn_connect", from_main(), true},
        CheckCase{"ProgramCommandFromOtherWindow", "vpn_get_status", other_window, true},
        CheckCase{"ProgramCommandFromRemotePage", "vpn_connect", remote_page, true},
        CheckCase{"LogDespiteItsManifest", "plugin:log|log", from_main(), false},
        CheckCase{"WindowClose", "plugin:window|close", from_main(), false},
        CheckCase{"WindowMinimize", "plugin:window|minimize", from_main(), false},
        CheckCase{"WindowSetSize", "plugin:window|set_size", from_main(), false},
        CheckCase{"WindowHide", "plugin:window|hide", from_main(), true},
        CheckCase{"WindowStartDragging", "plugin:window|start_dragging", from_main(), true},
        CheckCase{"InternalMaximize", "plugin:window|internal_toggle_maximize", from_main(), true},
        CheckCase{"ShellExecute", "plugin:shell|execute", from_main(), true},
        CheckCase{"ShellSpawn", "plugin:shell|spawn", from_main(), false},
        CheckCase{"ShellVersion", "plugin:app|shell_version", from_main(), true},
        CheckCase{"SecureStorage", "plugin:secure-storage|set", from_main(), true},
        CheckCase{"OtherWindow", "plugin:window|hide", other_window, false},
        CheckCase{"RemotePage", "plugin:os|platform", remote_page, false},
        CheckCase{"WebviewLabelIsNotAWindowGrant", "plugin:os|platform",
                  main_webview_in_other_window, false},
        CheckCase{"CaseMatters", "plugin:window|Hide", from_main(), false},
        CheckCase{"NoCommandPart", "plugin:window", from_main(), false},
        CheckCase{"EmptyPluginName", "plugin:|hide", from_main(), false},
        CheckCase{"TrailingSpace", "plugin:os|arch ", from_main(), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompiledSet, HoldsTheGrantedKeysEachForMainOnLocalPages) {
    // granted maps each plugin command key to the grants that hold it.
    const auto& granted = authority().permissions().granted;
    // 155 keys for the page plus the three of the protected storage.
    EXPECT_EQ(granted.size(), 158u);
    for (const auto& [key, grants] : granted) {
        // fs keys hold two grants each and every other key one; every grant is local, for window
        // "main" only, with no webview patterns.
        EXPECT_EQ(grants.size(), key.starts_with("plugin:fs|") ? 2u : 1u) << key;
        for (const auto& grant : grants) {
            EXPECT_TRUE(std::holds_alternative<LocalContext>(grant.context)) << key;
            EXPECT_EQ(grant.window_patterns, std::vector<std::string>{"main"}) << key;
            EXPECT_TRUE(grant.webview_patterns.empty()) << key;
        }
    }
    EXPECT_TRUE(authority().permissions().denied.empty());
    // Application permissions are off, which is why check lets program commands through without
    // any grant.
    EXPECT_FALSE(authority().permissions().application_permissions);
}

TEST(CompiledSet, PublishesTheNineteenManifests) {
    std::vector<std::string> names;
    for (const auto& [name, manifest] : authority().permissions().manifests) {
        names.push_back(name);
    }
    // The manifest names in iteration order, expected alphabetical.
    EXPECT_EQ(names,
              (std::vector<std::string>{"autostart", "core", "core:app", "core:event", "core:image",
                                        "core:menu", "core:path", "core:resources", "core:tray",
                                        "core:webview", "core:window", "fs", "http", "log",
                                        "notification", "os", "process", "shell", "updater"}));
}

json::value parse(std::string_view text) {
    return json::parse(text);
}

TEST(CompiledSet, HttpCommandsCarryTheirOwnCopyOfTheAddressScope) {
    // Each http command points at its own scope number, 1 to 5, yet all five must resolve to the
    // same allow list of any http or https URL.
    const std::vector<std::pair<std::string, std::uint64_t>> numbered{
        {"plugin:http|fetch", 1},
        {"plugin:http|fetch_cancel", 2},
        {"plugin:http|fetch_send", 3},
        {"plugin:http|fetch_read_body", 4},
        {"plugin:http|fetch_cancel_body", 5}};
    // A CommandScope is an allow list followed by a deny list.
    const CommandScope web{{parse(R"({"url":"http://*"})"), parse(R"({"url":"https://*"})")}, {}};
    for (const auto& [key, number] : numbered) {
        EXPECT_EQ(authority().permissions().granted.at(key).front().scope, number) << key;
        const auto call = authority().check(key, from_main());
        ASSERT_TRUE(call) << key;
        // check returns the scopes of the matching grants: exactly one here, and no global scope.
        ASSERT_EQ(call->command_scopes.size(), 1u) << key;
        EXPECT_EQ(call->command_scopes.front(), web) << key;
        EXPECT_FALSE(call->global_scope) << key;
    }
}

TEST(CompiledSet, ExecuteAdmitsOnlyTheSidecarWithItsArguments) {
    const auto scope = command_scope_of(authority().permissions(), "plugin:shell|execute");
    ASSERT_TRUE(scope);
    ASSERT_EQ(scope->allow.size(), 1u);
    // The single allowed entry is the sidecar daemon, with "--ui" as its first argument and a
    // second argument given by the validator pattern; there are no deny entries.
    EXPECT_EQ(scope->allow.front(),
              parse(R"({"args":["--ui",{"validator":"--daemon|--install|--uninstall"}],)"
                    R"("name":"sidecar/daemon","sidecar":true})"));
    EXPECT_TRUE(scope->deny.empty());
    // A command without a scope of its own and an unknown plugin both give an empty result.
    EXPECT_FALSE(command_scope_of(authority().permissions(), "plugin:shell|open"));
    EXPECT_FALSE(command_scope_of(authority().permissions(), "plugin:nope|nope"));
}

TEST(CompiledSet, FileCommandsCarryTheGlobalScopeOnly) {
    const auto call = authority().check("plugin:fs|read_text_file", from_main());
    ASSERT_TRUE(call);
    // File commands carry no command scope; their paths come from the global scope alone.
    EXPECT_TRUE(call->command_scopes.empty());
    ASSERT_TRUE(call->global_scope);
    std::vector<std::string> paths;
    for (const auto& entry : call->global_scope->allow) {
        paths.emplace_back(entry.at("path").as_string());
    }
    // Four entries: $TEMP and what lies under it, the pair listed twice.
    EXPECT_EQ(paths, (std::vector<std::string>{"$TEMP", "$TEMP/*", "$TEMP", "$TEMP/*"}));
    EXPECT_TRUE(call->global_scope->deny.empty());
}

TEST(CompiledSet, BridgeQuestionCoversPluginCommandsOfMainOnly) {
    // allows takes only a command and a window label and answers for plugin keys.
    EXPECT_TRUE(authority().allows("plugin:window|hide", "main"));
    EXPECT_FALSE(authority().allows("plugin:window|hide", "other"));
    EXPECT_FALSE(authority().allows("plugin:window|close", "main"));
    // The bridge never asks about program commands: they are not plugin keys.
    EXPECT_FALSE(authority().allows("vpn_connect", "main"));
}

struct ResolveCase {
    const char* name;
    const char* identifier;
    std::vector<std::string> must_allow;
    std::vector<std::string> must_not_allow;
    std::vector<std::string> denied;
};

class Resolve : public testing::TestWithParam<ResolveCase> {};

TEST_P(Resolve, ExpandsPermissionsAndSets) {
    const auto& c = GetParam();
    // resolve_permission turns one identifier into lists of allowed and denied command keys.
    const auto resolved = authority().resolve_permission(c.identifier);
    ASSERT_TRUE(resolved) << resolved.error();
    for (const auto& key : c.must_allow) {
        EXPECT_NE(std::ranges::find(resolved->allowed, key), resolved->allowed.end()) << key;
    }
    for (const auto& key : c.must_not_allow) {
        EXPECT_EQ(std::ranges::find(resolved->allowed, key), resolved->allowed.end()) << key;
    }
    // Denied must match exactly, while allowed is only probed for the named keys.
    EXPECT_EQ(resolved->denied, c.denied);
}

// A deny- permission puts its command in denied rather than allowed. core:default expands into
// nine sets, one for each core namespace listed, and reaches neither window close, fs nor log.
INSTANTIATE_TEST_SUITE_P(
    Manifests, Resolve,
    testing::Values(
        ResolveCase{"LogManifestExists", "log:allow-log", {"plugin:log|log"}, {}, {}},
        ResolveCase{
            "HyphenatedName", "fs:allow-read-text-file", {"plugin:fs|read_text_file"}, {}, {}},
        ResolveCase{"DenyPermission", "core:window:deny-close", {}, {}, {"plugin:window|close"}},
        ResolveCase{"CoreDefaultNamesNineSets",
                    "core:default",
                    {"plugin:path|join", "plugin:event|listen", "plugin:window|hide",
                     "plugin:webview|webview_size", "plugin:app|version", "plugin:image|rgba",
                     "plugin:resources|close", "plugin:menu|popup", "plugin:tray|set_tooltip"},
                    {"plugin:window|close", "plugin:fs|read_file", "plugin:log|log"},
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Resolve, ManifestDefaultsNameExactlyTheGrantedCommands) {
    const auto& permissions = authority().permissions();
    for (const auto& [space, manifest] : permissions.manifests) {
        // core, and manifests without a default set, are skipped; every other default may name
        // only keys that are granted.
        if (space == "core" || !manifest.sets.contains("default")) {
            continue;
        }
        const auto resolved = authority().resolve_permission(space + ":default");
        ASSERT_TRUE(resolved) << space;
        for (const auto& key : resolved->allowed) {
            EXPECT_TRUE(permissions.granted.contains(key)) << key << " from " << space;
        }
    }
}

TEST(Resolve, RefusesWhatNoManifestPublishes) {
    // The four error forms: unknown namespace, unknown name in a known namespace, no colon, and an
    // empty name after the colon.
    EXPECT_EQ(authority().resolve_permission("nope:allow-x").error(),
              "Unknown permission namespace: nope");
    EXPECT_EQ(authority().resolve_permission("core:window:allow-teleport").error(),
              "Unknown permission: core:window:allow-teleport");
    EXPECT_EQ(authority().resolve_permission("default").error(),
              "Invalid permission identifier: default");
    EXPECT_EQ(authority().resolve_permission("fs:").error(), "Invalid permission identifier: fs:");
}

TEST(Resolve, StopsSetsThatNameThemselves) {
    PermissionSet permissions;
    // A set that names itself; resolution stops with a nesting error instead of recursing without
    // end.
    permissions.manifests["loop"].sets["default"] = {"loop:default"};
    const PermissionAuthority looping(std::move(permissions));
    EXPECT_EQ(looping.resolve_permission("loop:default").error(),
              "Permission sets nest too deeply: loop:default");
}

// A small set of its own shows the rules the compiled-in one does not exercise.
PermissionSet with_grant(GrantedCommand grant) {
    // One granted key, plugin:demo|run. GrantedCommand fields in order are context, window
    // patterns, webview patterns and an optional scope number.
    PermissionSet permissions;
    permissions.granted["plugin:demo|run"] = {std::move(grant)};
    return permissions;
}

TEST(OwnSet, DenialWinsOverAGrantForTheSameCaller) {
    auto permissions = with_grant({LocalContext{}, {"main"}, {}, std::nullopt});
    // "ma*" matches "main", so this denial covers the same caller and outweighs the exact grant.
    permissions.denied["plugin:demo|run"] = {{LocalContext{}, {"ma*"}, {}, std::nullopt}};
    const PermissionAuthority denying(std::move(permissions));
    EXPECT_EQ(denying.check("plugin:demo|run", from_main()).error(),
              "Command plugin:demo|run not allowed by ACL");
}

TEST(OwnSet, DenialForAnotherWindowLeavesTheGrant) {
    auto permissions = with_grant({LocalContext{}, {"main"}, {}, std::nullopt});
    // The denial's pattern misses "main", so the grant stands.
    permissions.denied["plugin:demo|run"] = {{LocalContext{}, {"settings"}, {}, std::nullopt}};
    const PermissionAuthority denying(std::move(permissions));
    EXPECT_TRUE(denying.check("plugin:demo|run", from_main()));
}

TEST(OwnSet, RemoteGrantMatchesItsAddressesOnly) {
    // "*.example.test" needs a subdomain, so bare example.test fails; a local caller on the
    // matching address also fails, since the grant is remote only.
    const PermissionAuthority remote(
        with_grant({RemoteContext{"https://*.example.test/*"}, {"*"}, {}, std::nullopt}));
    EXPECT_TRUE(remote.check("plugin:demo|run", {false, "https://a.example.test/x", "w", "w"}));
    EXPECT_FALSE(remote.check("plugin:demo|run", {false, "https://example.test/x", "w", "w"}));
    EXPECT_FALSE(remote.check("plugin:demo|run", {true, "https://a.example.test/x", "w", "w"}));
}

TEST(OwnSet, WebviewPatternGrantsWithoutAWindowMatch) {
    // No window patterns at all; "panel-?" matches webview panel-1, while the same label used as
    // the window label does not count.
    const PermissionAuthority by_webview(
        with_grant({LocalContext{}, {}, {"panel-?"}, std::nullopt}));
    EXPECT_TRUE(by_webview.check("plugin:demo|run", {true, "", "main", "panel-1"}));
    EXPECT_FALSE(by_webview.check("plugin:demo|run", {true, "", "panel-1", "main"}));
}

TEST(OwnSet, ApplicationPermissionsCheckProgramCommands) {
    PermissionSet permissions;
    // With application permissions on, program commands go through the ACL as well, and
    // vpn_connect has no grant, so it is refused.
    permissions.application_permissions = true;
    const PermissionAuthority checking(std::move(permissions));
    EXPECT_EQ(checking.check("vpn_connect", from_main()).error(),
              "Command vpn_connect not allowed by ACL");
}

TEST(OwnSet, EveryKeptGrantBringsItsScope) {
    PermissionSet permissions;
    // From main, grant 1 (window "main") and grant 3 ("*") match and grant 2 does not. check
    // returns their scopes in grant order: allow "one", then deny "three".
    permissions.granted["plugin:demo|run"] = {{LocalContext{}, {"main"}, {}, 1},
                                              {LocalContext{}, {"other"}, {}, 2},
                                              {LocalContext{}, {"*"}, {}, 3}};
    permissions.command_scopes[1] = {{parse(R"("one")")}, {}};
    permissions.command_scopes[2] = {{parse(R"("two")")}, {}};
    permissions.command_scopes[3] = {{}, {parse(R"("three")")}};
    const PermissionAuthority scoped(std::move(permissions));
    const auto call = scoped.check("plugin:demo|run", from_main());
    ASSERT_TRUE(call);
    ASSERT_EQ(call->command_scopes.size(), 2u);
    EXPECT_EQ(call->command_scopes[0].allow.front(), "one");
    EXPECT_EQ(call->command_scopes[1].deny.front(), "three");
}

} // namespace

/*
 * Checks, without a window, the plugin list the program builds and how the granted permissions
 * become plugin scopes. http_scope, fs_scope and shell_scope each read the granted JSON entries
 * into allow and deny lists. An entry of the wrong shape is dropped, and an empty permission set
 * allows nothing. The last test checks the settings object handed to pages and the script that
 * installs it. These are the same grants that plugins_gui_test exercises through the real bridge.
 */
#include "shell/src/lib/page_settings.hpp"
#include "shell/src/lib/plugins.hpp"
#include "zuvo_build_settings.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace {

using namespace zuvo::shell;

// The comparison is exact, so adding or reordering a plugin means updating this list.
TEST(ProgramPlugins, AreSetUpInTheProgramsOrder) {
    std::vector<std::string> names;
    for (const auto& plugin : program_plugins()) {
        names.push_back(plugin->name());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"app", "event", "path", "window", "http", "notification",
                                        "shell", "updater", "process", "os", "fs", "autostart",
                                        "secure-storage", "storage-carry", "page-settings"}));
}

// Skips the two plugins that only add a page script.
TEST(ProgramPlugins, EveryPluginWithCommandsIsGrantedSome) {
    const auto permissions = config::granted_permissions();
    for (const auto& plugin : program_plugins()) {
        if (plugin->name() == "storage-carry" || plugin->name() == "page-settings") {
            continue; // a page script only
        }
        const auto prefix = "plugin:" + plugin->name() + "|";
        // The granted keys are kept in order, so lower_bound finds the first key at or after the
        // prefix. For example, "plugin:fs|" finds "plugin:fs|read_text_file". If that key does not
        // start with the prefix, the plugin has no granted command. The trailing "|" keeps
        // "plugin:app|" from matching a longer plugin name.
        const auto granted = permissions.granted.lower_bound(prefix);
        ASSERT_NE(granted, permissions.granted.end()) << plugin->name();
        EXPECT_TRUE(granted->first.starts_with(prefix)) << plugin->name() << " is granted nothing";
    }
}

TEST(Scopes, HttpTakesTheAddressPatternsOfTheGrant) {
    const auto scope = http_scope(config::granted_permissions());
    EXPECT_EQ(scope.allow, (std::vector<std::string>{"http://*", "https://*"}));
    EXPECT_TRUE(scope.deny.empty());
}

TEST(Scopes, FilesTakeTheGlobalPathPatternsInOrder) {
    const auto scope = fs_scope(config::granted_permissions());
    // Repeated patterns are kept in the order they were granted, with no duplicates removed.
    EXPECT_EQ(scope.allow, (std::vector<std::string>{"$TEMP", "$TEMP/*", "$TEMP", "$TEMP/*"}));
    EXPECT_TRUE(scope.deny.empty());
}

TEST(Scopes, ExecuteTakesTheCompanionProgramWithItsArgumentSlots) {
    const auto scope = shell_scope(config::granted_permissions());
    ASSERT_EQ(scope.allow.size(), 1u);
    const auto& daemon = scope.allow.front();
    EXPECT_EQ(daemon.name, "sidecar/daemon");
    EXPECT_TRUE(daemon.sidecar);
    ASSERT_EQ(daemon.args.size(), 2u);
    EXPECT_EQ(std::get<std::string>(daemon.args[0]), "--ui");
    EXPECT_EQ(std::get<appshell::ArgValidator>(daemon.args[1]).validator,
              "--daemon|--install|--uninstall");
    EXPECT_TRUE(scope.deny.empty());
    // What the page may ask for, and what it may not.
    EXPECT_TRUE(appshell::admits(scope, "sidecar/daemon", true, {"--ui", "--install"}));
    EXPECT_FALSE(appshell::admits(scope, "sidecar/daemon", true, {"--ui", "--remove"}));
    EXPECT_FALSE(appshell::admits(scope, "sidecar/daemon", true, {"--ui"}));
    EXPECT_FALSE(appshell::admits(scope, "sh", false, {"-c", "id"}));
}

TEST(Scopes, ProgramsOfAnotherFormAdmitNothing) {
    auto permissions = config::granted_permissions();
    // The entry at index 6 is the one shell_scope reads, as the result "d" below shows.
    auto& scope = permissions.command_scopes.at(6);
    // Each entry except "d" is malformed in one way: a name that is not a string, a sidecar flag
    // that is not a bool, an args element that is not a string, or args that is not an array.
    scope.allow = {boost::json::parse(R"({"name":5})"),
                   boost::json::parse(R"({"name":"a","sidecar":"yes"})"),
                   boost::json::parse(R"({"name":"b","args":[7]})"),
                   boost::json::parse(R"({"name":"c","args":"--all"})"),
                   boost::json::parse(R"({"name":"d"})")};
    const auto programs = shell_scope(permissions).allow;
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs.front().name, "d");
    EXPECT_FALSE(programs.front().sidecar);
    EXPECT_TRUE(programs.front().args.empty());
}

TEST(Scopes, EntriesOfAnotherFormAdmitNothing) {
    auto permissions = config::granted_permissions();
    auto& files = permissions.global_scopes.at("fs");
    // Only an object whose "path" is a string is kept. A number, a bare string or a "url" key is
    // dropped. Deny entries are read by the same rule.
    files.allow = {boost::json::parse(R"({"path":7})"), boost::json::parse(R"("$TEMP/*")"),
                   boost::json::parse(R"({"url":"$TEMP/*"})"),
                   boost::json::parse(R"({"path":"$TEMP/x"})")};
    files.deny = {boost::json::parse(R"({"path":"$TEMP/x/*"})")};
    const auto scope = fs_scope(permissions);
    EXPECT_EQ(scope.allow, std::vector<std::string>{"$TEMP/x"});
    EXPECT_EQ(scope.deny, std::vector<std::string>{"$TEMP/x/*"});
}

TEST(Scopes, WithoutAGrantNothingIsAdmitted) {
    config::PermissionSet nothing;
    EXPECT_TRUE(http_scope(nothing).allow.empty());
    EXPECT_TRUE(fs_scope(nothing).allow.empty());
    EXPECT_TRUE(shell_scope(nothing).allow.empty());
}

TEST(PageSettings, HandTheBuildsAddressesToThePageAsOneFrozenObject) {
    // Nine keys are counted, but only four are compared by value.
    const auto settings = boost::json::parse(page_settings_json()).as_object();
    EXPECT_EQ(settings.at("websiteUrl"), zuvo::build_settings::website_url);
    EXPECT_EQ(settings.at("speedtestProviders").at("OVH"), zuvo::build_settings::speedtest_ovh_url);
    EXPECT_EQ(settings.at("serverPingPort"), zuvo::build_settings::server_ping_port);
    EXPECT_EQ(settings.at("updaterSegment"), "shell");
    EXPECT_EQ(settings.size(), 9u);

    const auto plugin = make_page_settings_plugin();
    // A property defined with only a value is neither writable nor configurable, and Object.freeze
    // stops its top-level fields from changing. The page cannot replace __ZUVO_SETTINGS__ or edit
    // its top-level fields.
    EXPECT_EQ(plugin->page_script(),
              "Object.defineProperty(window, \"__ZUVO_SETTINGS__\", {value: Object.freeze(" +
                  page_settings_json() + ")});");
}

} // namespace

#include "shell/src/lib/plugins.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace {

using namespace zuvo::shell;

TEST(ProgramPlugins, AreSetUpInTheProgramsOrder) {
    std::vector<std::string> names;
    for (const auto& plugin : program_plugins()) {
        names.push_back(plugin->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"app", "event", "path", "http", "os", "fs"}));
}

TEST(ProgramPlugins, EveryGrantedPluginWithAPluginHereIsGrantedByName) {
    const auto permissions = config::granted_permissions();
    for (const auto& plugin : program_plugins()) {
        const auto prefix = "plugin:" + plugin->name() + "|";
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
    EXPECT_EQ(scope.allow,
              (std::vector<std::string>{"$LOCALDATA", "$LOCALDATA/*", "$LOCALDATA", "$LOCALDATA/*",
                                        "$TEMP", "$TEMP/*", "$TEMP", "$TEMP/*"}));
    EXPECT_TRUE(scope.deny.empty());
}

TEST(Scopes, EntriesOfAnotherFormAdmitNothing) {
    auto permissions = config::granted_permissions();
    auto& files = permissions.global_scopes.at("fs");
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
}

} // namespace

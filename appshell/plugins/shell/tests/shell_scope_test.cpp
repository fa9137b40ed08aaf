/*
 * Checks admits against the granted scope directly, without the plugin: which argument lists pass,
 * which names and sidecar flags pass, that validators with pattern syntax admit nothing, and that
 * deny entries override allow entries.
 */
#include "appshell/plugins/shell/shell_scope.hpp"

#include <gtest/gtest.h>

namespace appshell {
namespace {

// The grant's own scope.
const ShellScope granted{
    .allow = {{.name = "sidecar/daemon",
               .sidecar = true,
               .args = {"--ui", ArgValidator{"--daemon|--install|--uninstall"}}}}};

struct ArgsCase {
    std::vector<std::string> args;
    bool admitted;
};

class SidecarArguments : public ::testing::TestWithParam<ArgsCase> {};

// The program and sidecar flag are fixed, so only the argument list varies.
TEST_P(SidecarArguments, OnlyUiAndOneWholeModeArePassed) {
    EXPECT_EQ(admits(granted, "sidecar/daemon", true, GetParam().args), GetParam().admitted);
}

// Only three lists pass; the rest fail on count, order, duplicates or case, or on an argument that
// holds a mode only as part of its text, including one holding the alternatives' own "|".
INSTANTIATE_TEST_SUITE_P(
    Table, SidecarArguments,
    ::testing::Values(
        ArgsCase{{"--ui", "--daemon"}, true}, ArgsCase{{"--ui", "--install"}, true},
        ArgsCase{{"--ui", "--uninstall"}, true},
        // partial
        ArgsCase{{}, false}, ArgsCase{{"--ui"}, false}, ArgsCase{{"--install"}, false},
        // extra and duplicate
        ArgsCase{{"--ui", "--install", "--daemon"}, false},
        ArgsCase{{"--ui", "--daemon", "--daemon"}, false},
        ArgsCase{{"--ui", "--ui", "--daemon"}, false},
        // in another order, or not whole
        ArgsCase{{"--install", "--ui"}, false}, ArgsCase{{"--ui", "--installer"}, false},
        ArgsCase{{"--ui", "x--install"}, false}, ArgsCase{{"--ui", "--install "}, false},
        ArgsCase{{"--ui", "--install --daemon"}, false},
        ArgsCase{{"--ui", "--daemon|--install"}, false}, ArgsCase{{"--ui", ""}, false},
        ArgsCase{{"--UI", "--install"}, false}, ArgsCase{{"--ui=1", "--install"}, false}));

TEST(ShellScope, OnlyTheNamedSidecarIsAdmitted) {
    std::vector<std::string> args{"--ui", "--install"};
    EXPECT_TRUE(admits(granted, "sidecar/daemon", true, args));
    EXPECT_FALSE(admits(granted, "sidecar/daemon", false, args));
    // Names are compared byte for byte, so equivalent paths such as "sidecar/./daemon" and a name
    // with a trailing space are refused.
    for (const char* other : {"sidecar/other", "daemon", "sidecar/./daemon", "../sidecar/daemon",
                              "/bin/sh", "sidecar/daemon ", ""}) {
        EXPECT_FALSE(admits(granted, other, true, args)) << other;
    }
}

TEST(ShellScope, ValidatorsWithOtherPatternSyntaxAdmitNothing) {
    // The ".*" makes the validator admit nothing, neither its own literal text nor text the
    // pattern would match.
    ShellScope scope{.allow = {{.name = "p", .args = {ArgValidator{"--a.*"}}}}};
    EXPECT_FALSE(admits(scope, "p", false, {"--a.*"}));
    EXPECT_FALSE(admits(scope, "p", false, {"--abc"}));
}

TEST(ShellScope, DenyEntriesWin) {
    ShellScope scope = granted;
    // Denying "--uninstall" leaves the other modes admitted.
    scope.deny.push_back(
        {.name = "sidecar/daemon", .sidecar = true, .args = {"--ui", "--uninstall"}});
    EXPECT_TRUE(admits(scope, "sidecar/daemon", true, {"--ui", "--install"}));
    EXPECT_FALSE(admits(scope, "sidecar/daemon", true, {"--ui", "--uninstall"}));
}

} // namespace
} // namespace appshell

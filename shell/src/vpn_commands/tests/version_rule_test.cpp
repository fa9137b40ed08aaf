/*
 * Tests the rule that, given a daemon version and an application version, returns the daemon
 * version only when it parses and ranks below the application's. Against 0.9.0, a pre-release
 * ranks lower, 0.10.0 ranks higher because parts compare as numbers, and build metadata alone
 * changes nothing. Text that is not strict major.minor.patch (a prefix, a space, a leading zero,
 * two parts, empty) is never reported.
 */
#include "shell/src/vpn_commands/version_rule.hpp"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
    const char* daemon;
    std::optional<std::string> answer;
};

class DaemonNeedsUpdate : public testing::TestWithParam<VersionCase> {};

TEST_P(DaemonNeedsUpdate, AnswersTheOlderDaemonVersionOnly) {
    EXPECT_EQ(zuvo::shell::daemon_version_needing_update(GetParam().daemon, "0.9.0"),
              GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, DaemonNeedsUpdate,
    testing::Values(VersionCase{"0.8.9", "0.8.9"}, VersionCase{"0.9.0", std::nullopt},
                    VersionCase{"0.10.0", std::nullopt}, VersionCase{"1.0.0", std::nullopt},
                    VersionCase{"0.9.0+build5", std::nullopt},
                    VersionCase{"0.9.0-rc.1", "0.9.0-rc.1"},
                    VersionCase{"0.9.0-rc.1+b2", "0.9.0-rc.1+b2"}, VersionCase{"0.9", std::nullopt},
                    VersionCase{"v0.8.0", std::nullopt}, VersionCase{" 0.8.0", std::nullopt},
                    VersionCase{"00.8.0", std::nullopt}, VersionCase{"", std::nullopt}));

TEST(DaemonNeedsUpdateRule, BuildMetadataBreaksATieAgainstTheApplication) {
    // An application carrying build metadata ranks above the same bare version.
    EXPECT_EQ(zuvo::shell::daemon_version_needing_update("0.9.0", "0.9.0+5"), "0.9.0");
    // Between two builds of one version the lower build loses: 4 ranks below 5, so the daemon is
    // reported as given.
    EXPECT_EQ(zuvo::shell::daemon_version_needing_update("0.9.0+4", "0.9.0+5"), "0.9.0+4");
}

} // namespace

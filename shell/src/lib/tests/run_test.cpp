/*
 * Tests the fixed release name and decide_crash_reporting. That function takes the settings switch
 * and a callable that supplies the reporting address. It returns the client settings, or nothing
 * when no reporting should start.
 */
#include "shell/src/lib/run.hpp"

#include <gtest/gtest.h>

namespace {

using zuvo::shell::CrashReportingSettings;
using zuvo::shell::decide_crash_reporting;

TEST(ReleaseName, IsThePackageAndItsVersion) {
    EXPECT_EQ(zuvo::shell::init_release_name(), "zuvo@0.9.0");
    // Both calls yield the same address, so the name is one stored string and not rebuilt on each
    // call.
    EXPECT_EQ(&zuvo::shell::init_release_name(), &zuvo::shell::init_release_name());
}

TEST(CrashReportingGate, SettingsFalseStartsNothingAndLeavesTheEnvironmentUnread) {
    bool read = false;
    // With the switch off, the address reader must never be called.
    EXPECT_FALSE(decide_crash_reporting(false, [&] {
        read = true;
        return "https://key@example.invalid/1";
    }));
    EXPECT_FALSE(read);
}

TEST(CrashReportingGate, AbsentOrNonUnicodeAddressStartsNothing) {
    EXPECT_FALSE(decide_crash_reporting(true, [] { return static_cast<const char*>(nullptr); }));
    // A null address, or one holding a byte that is not valid UTF-8, starts nothing.
    EXPECT_FALSE(decide_crash_reporting(true, [] { return "https://k@h/\xff"; }));
}

TEST(CrashReportingGate, EmptyAddressStartsAClientThatSendsNothing) {
    // An empty address still yields settings, unlike a null one.
    EXPECT_EQ(decide_crash_reporting(true, [] { return ""; }),
              (CrashReportingSettings{"", "zuvo@0.9.0", "production"}));
}

TEST(CrashReportingGate, ReleaseAndEnvironmentAreFixed) {
    EXPECT_EQ(decide_crash_reporting(true, [] { return "https://k@h/1"; }),
              (CrashReportingSettings{"https://k@h/1", "zuvo@0.9.0", "production"}));
}

} // namespace

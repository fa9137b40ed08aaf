/*
 * Death tests check that zuvo::fatal writes its message and a newline to stderr and exits with
 * code 101. They also check that a hook installed with install_fatal_hook runs before the message
 * is written, that only the first hook is kept, and that fatal called from inside the hook still
 * exits. gtest runs each EXPECT_EXIT statement in a child process, so a hook installed there does
 * not reach the other tests.
 */
#include "common/util/fatal.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <string_view>

namespace {

// string_view need not end in a NUL, so the length goes through %.*s rather than relying on a
// terminator.
void report_to_stderr(std::string_view message) noexcept {
    std::fprintf(stderr, "captured: %.*s\n", static_cast<int>(message.size()), message.data());
}

// Calling fatal from the hook tests re-entry. The expected output has only "from the hook", so the
// inner call must exit without running the hook again and without writing "outer".
void reenter(std::string_view) noexcept {
    zuvo::fatal("from the hook");
}

// Does nothing. If it replaced the first hook, the "captured:" line would be missing and the test
// would fail.
void second_hook(std::string_view) noexcept {}

TEST(Fatal, WritesTheMessageAndExitsWith101) {
    EXPECT_EXIT(zuvo::fatal("Failed building the Runtime"), testing::ExitedWithCode(101),
                "^Failed building the Runtime\n$");
}

TEST(Fatal, HookCapturesTheMessageBeforeItIsWritten) {
    EXPECT_EXIT(
        {
            zuvo::install_fatal_hook(report_to_stderr);
            zuvo::fatal("unable to create thread with 8MiB stack");
        },
        testing::ExitedWithCode(101),
        "^captured: unable to create thread with 8MiB stack\n"
        "unable to create thread with 8MiB stack\n$");
}

TEST(Fatal, OnlyTheFirstHookIsInstalled) {
    EXPECT_EXIT(
        {
            const bool first = zuvo::install_fatal_hook(report_to_stderr);
            const bool second = zuvo::install_fatal_hook(second_hook);
            zuvo::fatal(first && !second ? "kept" : "replaced");
        },
        testing::ExitedWithCode(101), "^captured: kept\nkept\n$");
}

TEST(Fatal, FatalInsideTheHookStillExits) {
    EXPECT_EXIT(
        {
            zuvo::install_fatal_hook(reenter);
            zuvo::fatal("outer");
        },
        testing::ExitedWithCode(101), "^from the hook\n$");
}

} // namespace

/*
 * Runs the client with no display and a fresh home folder. It expects exit code 101 and exactly
 * one error line.
 */
#include "shell/src/main/tests/process.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(Entry, WithoutADisplayTheBuildFailsFatally) {
    const auto home =
        std::filesystem::temp_directory_path() / ("zuvo-entry-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    // In the shell, 2>&1 first sends standard error to the captured output, then >/dev/null drops
    // standard output. Only the error text is compared.
    const auto result = zuvo::testing::run_command(
        "env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + home.string() +
        " XDG_DATA_HOME=" + home.string() + " " ZUVO_CLIENT_PATH " 2>&1 >/dev/null");
    EXPECT_EQ(result.exit_code, 101);
    EXPECT_EQ(result.output, "error while running shell application: cannot open the display\n");
    std::filesystem::remove_all(home);
}

} // namespace

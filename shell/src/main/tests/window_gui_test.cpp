// The real program under Xvfb: its window opens at 450 x 715 with the embedded
// page, whose marker shows on screen once the bridge has answered.
#include "shell/src/main/tests/process.hpp"
#include "shell/src/main/tests/window_pixels.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using zuvo::testing::find_visible_window;
using zuvo::testing::parse_colour;
using zuvo::testing::pixels_of_colour;
using zuvo::testing::Rgb;
using zuvo::testing::run_command;

TEST(WindowGui, TheProgramShowsItsPage) {
    const auto home =
        std::filesystem::temp_directory_path() / ("zuvo-window-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);

    pid_t client = 0;
    char* const argv[] = {const_cast<char*>(ZUVO_CLIENT_PATH), nullptr};
    ASSERT_EQ(posix_spawn(&client, ZUVO_CLIENT_PATH, nullptr, nullptr, argv, environ), 0);

    const auto window = find_visible_window("ZUVO", 30s);
    ASSERT_FALSE(window.empty()) << "no visible window named ZUVO";

    const auto geometry = run_command("xdotool getwindowgeometry " + window).output;
    EXPECT_NE(geometry.find("Geometry: 450x715"), std::string::npos) << geometry;

    const Rgb marker = parse_colour(ZUVO_MARKER_COLOUR);
    std::size_t seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        seen = pixels_of_colour(window, home / "window.rgb", marker);
        if (seen > 20000) {
            break;
        }
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_GT(seen, 20000u) << "the page's marker " ZUVO_MARKER_COLOUR " is not on screen";

    ::kill(client, SIGTERM);
    int status = 0;
    ::waitpid(client, &status, 0);
    std::filesystem::remove_all(home);
}

} // namespace

// The real program under Xvfb: its window opens at 450 x 715 with the embedded
// page, whose marker shows on screen once the bridge has answered.
#include "shell/src/main/tests/client_program.hpp"
#include "shell/src/main/tests/process.hpp"
#include "shell/src/main/tests/window_pixels.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using zuvo::testing::eventually;
using zuvo::testing::find_visible_window;
using zuvo::testing::parse_colour;
using zuvo::testing::pixels_of_colour;
using zuvo::testing::Rgb;
using zuvo::testing::run_command;

TEST(WindowGui, TheProgramShowsItsPage) {
    const auto home =
        std::filesystem::temp_directory_path() / ("zuvo-window-" + std::to_string(::getpid()));
    zuvo::testing::use_fresh_home(home);
    {
        zuvo::testing::ClientProgram program;
        ASSERT_TRUE(program.started());

        const auto window = find_visible_window("ZUVO", 30s);
        ASSERT_FALSE(window.empty()) << "no visible window named ZUVO";

        const auto geometry = run_command("xdotool getwindowgeometry " + window).output;
        EXPECT_NE(geometry.find("Geometry: 450x715"), std::string::npos) << geometry;

        const Rgb marker = parse_colour(ZUVO_MARKER_COLOUR);
        std::size_t seen = 0;
        EXPECT_TRUE(eventually(
            [&] {
                seen = pixels_of_colour(window, home / "window.rgb", marker);
                return seen > 20000;
            },
            30s))
            << "the page's marker " ZUVO_MARKER_COLOUR " is not on screen (" << seen << " pixels)";
    }
    std::filesystem::remove_all(home);
}

} // namespace

// The real program under Xvfb: its window opens at 450 x 715 with the embedded
// page, whose marker shows on screen once the bridge has answered. Xvfb has no
// compositing manager, so the screen cannot show the window's rounded corners clear:
// they show the page's colours, never black. A start leaves its data folders the user's alone.
#include "shell/src/main/tests/client_program.hpp"
#include "shell/src/main/tests/process.hpp"
#include "shell/src/main/tests/window_pixels.hpp"
#include "zuvo_build_settings.hpp"

#include <array>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using zuvo::testing::eventually;
using zuvo::testing::find_visible_window;
using zuvo::testing::parse_colour;
using zuvo::testing::pixels_of_colour;
using zuvo::testing::Rgb;
using zuvo::testing::run_command;

// The home folder is named by process id, so runs in parallel do not share it. The program lives
// in an inner block, so its object is gone before the folder is removed at the end.
TEST(WindowGui, TheProgramShowsItsPage) {
    const auto home =
        std::filesystem::temp_directory_path() / ("zuvo-window-" + std::to_string(::getpid()));
    zuvo::testing::use_fresh_home(home);
    {
        zuvo::testing::ClientProgram program;
        ASSERT_TRUE(program.started());

        const auto window = find_visible_window("ZUVO", 30s);
        ASSERT_FALSE(window.empty()) << "no visible window named ZUVO";

        // The window must be exactly 450 by 715, which the test checks by finding the geometry
        // line in xdotool's text.
        const auto geometry = run_command("xdotool getwindowgeometry " + window).output;
        EXPECT_NE(geometry.find("Geometry: 450x715"), std::string::npos) << geometry;

        const Rgb marker = parse_colour(ZUVO_MARKER_COLOUR);
        std::size_t seen = 0;
        EXPECT_TRUE(eventually(
            [&] {
                seen = pixels_of_colour(window, home / "window.rgb", marker);
                // The marker counts as showing at 20000 of the 450 x 715 = 321750 pixels, about 6
                // percent; the count is kept for the failure message.
                return seen > 20000;
            },
            30s))
            << "the page's marker " ZUVO_MARKER_COLOUR " is not on screen (" << seen << " pixels)";
    }
    std::filesystem::remove_all(home);
}

// What the screen shows of the window (row by row, three bytes a pixel); empty when
// no picture could be taken.
std::vector<unsigned char> screen_of(const std::string& window, const std::filesystem::path& file) {
    // The --shell form prints lines such as X=415 and Y=154, which give the window's place on the
    // root window.
    std::istringstream geometry(
        run_command("xdotool getwindowgeometry --shell " + window + " 2>/dev/null").output);
    std::string line;
    std::string x;
    std::string y;
    while (std::getline(geometry, line)) {
        if (line.starts_with("X=")) {
            x = line.substr(2);
        } else if (line.starts_with("Y=")) {
            y = line.substr(2);
        }
    }
    // The crop is taken from the root window at that place, so transparent corners show whatever
    // the screen has beneath them. A missing coordinate, or an import that fails or times out,
    // gives an empty result.
    if (x.empty() || y.empty() ||
        run_command("timeout 10 import -window root -crop 450x715+" + x + "+" + y +
                    " -depth 8 rgb:" + file.string())
                .exit_code != 0) {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WindowGui, WithoutACompositorItsCornersShowThePageNotBlack) {
    const auto home = std::filesystem::temp_directory_path() /
                      ("zuvo-window-corners-" + std::to_string(::getpid()));
    zuvo::testing::use_fresh_home(home);
    {
        zuvo::testing::ClientProgram program;
        ASSERT_TRUE(program.started());
        const auto window = find_visible_window("ZUVO", 30s);
        ASSERT_FALSE(window.empty()) << "no visible window named ZUVO";
        const Rgb marker = parse_colour(ZUVO_MARKER_COLOUR);
        ASSERT_TRUE(eventually(
            [&] { return pixels_of_colour(window, home / "window.rgb", marker) > 20000; }, 30s))
            << "the page never showed";

        // The 8 x 8 pixels of each corner, where the page's corners are rounded.
        constexpr int corner = 8;
        // The top-left pixels of the four squares are (0,0), (442,0), (0,707) and (442,707).
        const std::array<std::pair<int, int>, 4> origins{
            {{0, 0}, {450 - corner, 0}, {0, 715 - corner}, {450 - corner, 715 - corner}}};
        std::string black;
        EXPECT_TRUE(eventually(
            [&] {
                const auto shown = screen_of(window, home / "screen.rgb");
                // A full picture is 450 x 715 x 3 = 965250 bytes; a picture of any other size is
                // retried.
                if (shown.size() != 450u * 715u * 3u) {
                    black = "no picture of the screen";
                    return false;
                }
                black.clear();
                for (const auto& [left, top] : origins) {
                    for (int y = top; y < top + corner; ++y) {
                        for (int x = left; x < left + corner; ++x) {
                            // The offset is row by row: pixel (442,707) starts at (707 x 450 +
                            // 442) x 3 = 955776.
                            const unsigned char* p = &shown[(y * 450u + x) * 3u];
                            // A pixel counts as black when each channel is below 8, and its place
                            // is added to the failure message.
                            if (p[0] < 8 && p[1] < 8 && p[2] < 8) {
                                black += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
                            }
                        }
                    }
                }
                // The check repeats for up to 30 s until no corner pixel is black.
                return black.empty();
            },
            30s))
            << "black on screen at" << black;
    }
    std::filesystem::remove_all(home);
}

// The permission bits in octal, as `ls` and `chmod` write them.
std::string mode_of(const std::filesystem::path& path) {
    // lstat reads a link's own mode rather than the mode of its target.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    // The mask keeps the setuid, setgid and sticky bits as well as the permissions. Because {:o}
    // writes no leading zero, 0700 gives "700".
    return fmt::format("{:o}", info.st_mode & 07777);
}

// The page's storage holds the login code and the e-mail address.
TEST(WindowGui, AStartMakesTheFoldersAnOlderVersionLeftOpenTheUsersAlone) {
    namespace fs = std::filesystem;
    const auto home = fs::temp_directory_path() / ("zuvo-private-" + std::to_string(::getpid()));
    zuvo::testing::use_fresh_home(home);
    const auto data = home / "data" / zuvo::build_settings::app_identifier;
    const auto cache = home / "cache" / zuvo::build_settings::app_identifier;
    const fs::path open_folders[] = {data, data / "webview", cache, cache / "webview"};
    const fs::path open_files[] = {data / "webview/older.db", cache / "webview/older.cache"};
    // The folders are first made readable by group and world, 0755, as an older version would have
    // left them.
    for (const auto& folder : open_folders) {
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0755);
    }
    // The files are likewise left at 0644 before the start.
    for (const auto& file : open_files) {
        std::ofstream(file) << "from an older version";
        ::chmod(file.c_str(), 0644);
    }
    {
        zuvo::testing::ClientProgram program;
        ASSERT_TRUE(program.started());
        ASSERT_FALSE(find_visible_window("ZUVO", 60s).empty()) << "no visible window named ZUVO";
        // Once the window shows, every folder must be 700 and every file 600, both readable by the
        // owner only.
        for (const auto& folder : open_folders) {
            EXPECT_EQ(mode_of(folder), "700") << folder;
        }
        for (const auto& file : open_files) {
            EXPECT_EQ(mode_of(file), "600") << file;
        }
    }
    fs::remove_all(home);
}

} // namespace

// How the real window looks, read from its pixels under Xvfb: the settings list scrolled
// under the header and the tab bar, and the speed-test screen after a test, in the dark
// and the light theme and in each language, each left as a picture in the build's
// screenshot folder. The glass of the header hides what scrolls under it: the header's
// pixels stay as they were while the list moves. And from the window's first frame, in
// the dark and the light scheme, through the start screen to the home screen no frame
// of another colour shows, over five starts.
#include "shell/src/main/tests/home_page.hpp"
#include "shell/src/main/tests/program_test.hpp"
#include "shell/src/main/tests/window_pixels.hpp"
#include "tools/speedtest-server/speedtest_server.hpp"
#include "tools/window-watch/window_watch.hpp"

#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using zuvo::speedtest_server::SpeedtestServer;
using zuvo::testing::Area;
using zuvo::testing::big_switch;
using zuvo::testing::ClientProgram;
using zuvo::testing::eventually;
using zuvo::testing::find_visible_window;
using zuvo::testing::HomePage;
using zuvo::testing::lit_within;
using zuvo::testing::port_of;
using zuvo::testing::requests_to;
using zuvo::testing::run_command;
using zuvo::testing::speedtest_accent;
using zuvo::testing::speedtest_tab;
using zuvo::testing::Spot;

// The 450 x 715 window: the header's 64 rows at the top, the list below it, the tab bar's
// left end (its own colour, away from the icons) and the settings tab.
constexpr Area header_area{0, 0, 450, 64};
constexpr Area list_area{0, 80, 440, 540};
constexpr Spot tab_bar_end{40, 683};
constexpr Spot settings_tab{356, 684};
// Where the wheel turns the list.
constexpr Spot list_middle{225, 400};
// The track of a switch that is on, on the settings screen only.
constexpr zuvo::testing::Rgb switch_on{0x8b, 0x8c, 0xae};
// A pixel of the header counts as changed by more than this; text behind readable glass
// changes thousands of them by 70 and more. A few change as the title and the window's
// rounded corners are drawn again.
constexpr int change_bound = 24;
constexpr std::size_t header_changes_allowed = 50;

struct Look {
    const char* mode; // "dark" or "light"
    const char* language;
};

void PrintTo(const Look& look, std::ostream* out) {
    *out << look.mode << " " << look.language;
}

std::string look_name(const ::testing::TestParamInfo<Look>& info) {
    return fmt::format("{}_{}", info.param.mode, info.param.language);
}

// The glass of the tab bar over the page, as one colour: the blur's tint and the bar's
// own colour over the page's background.
zuvo::testing::PageColour tab_bar_colour(const std::string& mode) {
    return mode == "dark" ? zuvo::testing::PageColour{29, 33, 39}
                          : zuvo::testing::PageColour{254, 254, 254};
}

class ScreenLooksGui : public zuvo::testing::ProgramTest,
                       public ::testing::WithParamInterface<Look> {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        std::filesystem::create_directories(ZUVO_SCREENSHOT_DIR);
        std::filesystem::create_directories(home_ / "tmp");
        if (const char* tmp = std::getenv("TMPDIR")) {
            outer_tmp_ = tmp;
        }
        ::setenv("TMPDIR", (home_ / "tmp").c_str(), 1);
        // The installer's language file: the page speaks it from its first start.
        std::ofstream(home_ / "tmp" / "zuvo_installer_lang.txt") << GetParam().language << "\n";
    }
    void TearDown() override {
        if (outer_tmp_) {
            ::setenv("TMPDIR", outer_tmp_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        ProgramTest::TearDown();
    }

    // The program in the theme of the look; the page's "system" theme follows GTK's.
    void start_in_theme() {
        const std::string theme =
            std::string(GetParam().mode) == "dark" ? "Adwaita:dark" : "Adwaita";
        program_.emplace(std::filesystem::path{}, std::vector<std::string>{"GTK_THEME=" + theme});
        ASSERT_TRUE(program_->started());
        item_ = host_->wait_for_item(patience);
        ASSERT_TRUE(item_) << "the page never brought the tray";
    }

    std::string name(const std::string& what) const {
        return fmt::format("gui-{}-{}-{}", what, GetParam().mode, GetParam().language);
    }

    // The area's pixels, three bytes each; empty when no screenshot could be taken.
    std::vector<std::uint8_t> pixels(const HomePage& page, Area area) const {
        page.nudge();
        const auto file = home_ / "area.rgb";
        std::filesystem::remove(file);
        run_command(fmt::format("timeout 10 import -window {} -crop {}x{}+{}+{} +repage -depth 8 "
                                "rgb:'{}'",
                                window_, area.w, area.h, area.x, area.y, file.native()));
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The area once it shows the same twice in a row, 200 ms apart (a scroll at rest).
    std::vector<std::uint8_t> at_rest(const HomePage& page, Area area) const {
        auto seen = pixels(page, area);
        for (int tries = 0; tries < 50; ++tries) {
            std::this_thread::sleep_for(200ms);
            auto now = pixels(page, area);
            if (now == seen && !now.empty()) {
                return now;
            }
            seen = std::move(now);
        }
        return seen;
    }

    std::string window_;
    std::optional<std::string> outer_tmp_;
};

// The big switch's icon over its disc in one frame: the disc's colour beside the icon,
// and the contrast ratio of the icon's pixel that stands out most from it.
struct IconLook {
    zuvo::window_watch::Rgb disc;
    double contrast = 0;
};

double luminance(zuvo::window_watch::Rgb c) {
    const auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double contrast_ratio(zuvo::window_watch::Rgb a, zuvo::window_watch::Rgb b) {
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The icon (24 px) in the middle of its disc (61 px) at the switch's centre.
std::optional<IconLook> read_icon(Display* display, Window window) {
    constexpr int half = 14;
    XImage* image = XGetImage(display, window, big_switch.x - 24, big_switch.y - half, 48, 2 * half,
                              AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    const auto at = [&](int x, int y) { return zuvo::window_watch::pixel_of(image, x, y); };
    IconLook look{at(0, half), 0};
    for (int y = 0; y < 2 * half; ++y) {
        for (int x = 24 - half; x < 24 + half; ++x) {
            look.contrast = std::max(look.contrast, contrast_ratio(at(x, y), look.disc));
        }
    }
    XDestroyImage(image);
    return look;
}

int distance(zuvo::window_watch::Rgb a, zuvo::window_watch::Rgb b) {
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

constexpr zuvo::window_watch::Rgb accent_rgb{speedtest_accent.r, speedtest_accent.g,
                                             speedtest_accent.b};

// The icon's looks from now until its disc has come to rest (the same colour for
// a third of a second) away from the accent: the switch's fade at the end of a test.
std::vector<IconLook> follow_the_fade(Display* display, Window window,
                                      std::chrono::steady_clock::time_point deadline) {
    std::vector<IconLook> looks;
    std::size_t still = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto look = read_icon(display, window)) {
            still = !looks.empty() && distance(look->disc, looks.back().disc) <= 2 ? still + 1 : 0;
            looks.push_back(*look);
            if (still >= 20 && distance(look->disc, accent_rgb) > lit_within) {
                break;
            }
        }
        std::this_thread::sleep_for(15ms);
    }
    return looks;
}

// How many pixels of two reads of one area differ by more than the bound in a channel;
// all of them when the reads do not match in size.
std::size_t changed_pixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) {
        return std::max(a.size(), b.size()) / 3 + 1;
    }
    std::size_t changed = 0;
    for (std::size_t i = 0; i + 2 < a.size(); i += 3) {
        for (std::size_t c = i; c < i + 3; ++c) {
            if (std::abs(int{a[c]} - int{b[c]}) > change_bound) {
                ++changed;
                break;
            }
        }
    }
    return changed;
}

TEST_P(ScreenLooksGui, TheGlassHidesTheListAndTheSpeedTestShowsItsResult) {
    ASSERT_NO_FATAL_FAILURE(start_daemon());
    ASSERT_NO_FATAL_FAILURE(start_page_stand_ins());
    // Every provider and the resolver are this one server; its downloads are short and
    // paced so that the test runs for a few seconds.
    SpeedtestServer speed({.port = port_of(zuvo::build_settings::speedtest_cloudflare_url),
                           .provider_body_limit = 4 << 20,
                           .provider_rate = 2 << 20});
    ASSERT_NO_FATAL_FAILURE(start_in_theme());
    window_ = find_visible_window("ZUVO", patience);
    ASSERT_FALSE(window_.empty()) << "no visible window named ZUVO";
    const HomePage page(window_);

    // The tab bar answers once the page runs; the settings screen has its switches.
    ASSERT_TRUE(eventually(
        [&] {
            page.click(settings_tab);
            return zuvo::testing::pixels_of_colour(window_, home_ / "window.rgb", switch_on) > 500;
        },
        patience))
        << "the settings screen never showed";
    const auto header_before = at_rest(page, header_area);
    const auto list_before = at_rest(page, list_area);
    page.picture(ZUVO_SCREENSHOT_DIR, name("settings"));

    // Rows pass under the header: the list moves, the header does not.
    run_command(fmt::format("xdotool mousemove --window {} {} {} click --repeat 3 --delay 80 5",
                            window_, list_middle.x, list_middle.y));
    std::vector<std::uint8_t> list_after;
    ASSERT_TRUE(eventually(
        [&] {
            list_after = at_rest(page, list_area);
            return changed_pixels(list_after, list_before) > 1000;
        },
        patience))
        << "the list never scrolled";
    const auto header_after = pixels(page, header_area);
    page.picture(ZUVO_SCREENSHOT_DIR, name("settings-scrolled"));
    const auto header_changes = changed_pixels(header_before, header_after);
    std::printf("%s: %zu of the header's pixels changed while the list scrolled\n",
                name("settings").c_str(), header_changes);
    EXPECT_LE(header_changes, header_changes_allowed)
        << "what scrolls under the header shows through it";
    EXPECT_LT(page.pixel(tab_bar_end).distance(tab_bar_colour(GetParam().mode)), 9)
        << "the tab bar is not its glass colour";

    // A test to its end: the switch lights up while it runs and goes dark once the
    // upload is measured.
    page.click(speedtest_tab);
    ASSERT_TRUE(eventually([&] { return !page.lit(speedtest_accent); }, patience));
    page.click(big_switch);
    // The switch lights up while the test runs; on a busy machine a short test may end
    // between two looks, which its upload then shows.
    ASSERT_TRUE(eventually(
        [&] { return page.lit(speedtest_accent) || requests_to(speed, "/__up") > 0; }, patience))
        << "the speed test never ran (" << requests_to(speed, "/__down?bytes=0") << " pings)";
    // Through the fade at the test's end the icon stands out from its disc no less than
    // on the lit disc or at rest: two icon colours cross-faded left it faint halfway.
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(display, nullptr);
    const auto window = zuvo::window_watch::mapped_window_of(display.get(), program_->pid());
    ASSERT_TRUE(window) << "no window of the program";
    const auto looks =
        follow_the_fade(display.get(), *window, std::chrono::steady_clock::now() + patience);
    ASSERT_TRUE(eventually(
        [&] { return requests_to(speed, "/__up") > 0 && !page.lit(speedtest_accent); }, patience))
        << "the speed test never finished";
    ASSERT_GE(looks.size(), 2u);
    // The disc lit fullest: the farthest from its colour at rest.
    const auto lit = std::ranges::max(
        looks, {}, [&](const IconLook& look) { return distance(look.disc, looks.back().disc); });
    const auto faintest = std::ranges::min(looks, {}, &IconLook::contrast).contrast;
    std::printf("%s: the icon's contrast %.2f on the lit disc, %.2f at rest, at least %.2f over "
                "%zu frames\n",
                name("speedtest").c_str(), lit.contrast, looks.back().contrast, faintest,
                looks.size());
    EXPECT_GE(faintest, std::min(lit.contrast, looks.back().contrast) - 0.2)
        << "the icon faded while its disc did";
    page.picture(ZUVO_SCREENSHOT_DIR, name("speedtest"));
}

INSTANTIATE_TEST_SUITE_P(EachThemeAndLanguage, ScreenLooksGui,
                         ::testing::Values(Look{"dark", "de_DE"}, Look{"dark", "en_US"},
                                           Look{"dark", "tr_TR"}, Look{"light", "de_DE"},
                                           Look{"light", "en_US"}, Look{"light", "tr_TR"}),
                         look_name);

// Five first starts in each of the desktop's schemes, which the page's default theme
// follows, each watched from its window's mapping to the home screen drawn: the first
// frame already shows the page's background in that theme, and so does every frame
// until the home screen, which comes with its icons.
struct StartScheme {
    const char* name;
    // The desktop's theme; empty: its default, light.
    const char* gtk_theme;
    zuvo::window_watch::Rgb page;
};

void PrintTo(const StartScheme& scheme, std::ostream* out) {
    *out << scheme.name;
}

class StartFramesGui : public zuvo::testing::ProgramTest,
                       public ::testing::WithParamInterface<StartScheme> {};

TEST_P(StartFramesGui, NoFrameOfAnotherColourFromTheStartScreenToTheHomeScreen) {
    namespace watch = zuvo::window_watch;
    ASSERT_NO_FATAL_FAILURE(start_daemon());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X display";
    const auto keep_going = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::vector<std::string> environment;
    if (*GetParam().gtk_theme != '\0') {
        environment.push_back(std::string("GTK_THEME=") + GetParam().gtk_theme);
    }
    for (int start = 1; start <= 5; ++start) {
        zuvo::testing::use_fresh_home(home_ / fmt::format("start-{}", start));
        watch::StartWatch frames;
        std::size_t read = 0;
        {
            ClientProgram program({}, environment);
            ASSERT_TRUE(program.started());
            // A start takes seconds; the bound only ends a start that hangs, with room for
            // a machine busy with other programs' starts.
            const auto deadline = std::chrono::steady_clock::now() + 2 * patience;
            std::optional<Window> window;
            while (!frames.home_drawn() && std::chrono::steady_clock::now() < deadline) {
                if (!window) {
                    window = watch::mapped_window_of(display, program.pid());
                } else if (const auto frame =
                               watch::read_frame(display, *window, GetParam().page)) {
                    ++read;
                    frames.take(*frame);
                }
                std::this_thread::sleep_for(4ms);
            }
        }
        const auto seen = fmt::format(
            "start {}: {} frames read, the first {}, {} blank between the start screen and "
            "the home screen{}{}, {} partly drawn, {} with the big switch but no icons",
            start, read, frames.first_frame_page() ? "the page's" : "of another colour",
            frames.blank_between(), frames.blank_between() ? ", the first " : "",
            frames.first_blank_colour(), frames.partly_drawn_between(),
            frames.switch_without_icons());
        std::printf("%s: %s\n", GetParam().name, seen.c_str());
        EXPECT_TRUE(frames.home_drawn()) << seen;
        EXPECT_TRUE(frames.first_frame_page()) << seen;
        EXPECT_TRUE(frames.start_screen_seen()) << seen;
        EXPECT_EQ(frames.blank_between(), 0u) << seen;
        // The icons' fonts are read before the page counts its fonts as ready.
        EXPECT_EQ(frames.switch_without_icons(), 0u) << seen;
    }
    XSetErrorHandler(keep_going);
    XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(EachScheme, StartFramesGui,
                         ::testing::Values(StartScheme{"dark", "Adwaita:dark",
                                                       zuvo::window_watch::dark_page},
                                           StartScheme{"light", "", {0xff, 0xff, 0xff}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

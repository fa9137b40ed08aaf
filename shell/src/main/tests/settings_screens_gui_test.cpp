// The real program under Xvfb with its real page and the fake daemon in the build's
// pipe folder, clicked through as a user would: the settings tab's local-network and
// crash-reporting rows reach the daemon, five presses on the Support title bring the
// diagnostics row, and the diagnostics screen reads the daemon's log. The window is
// 450 x 715 and its layout fixed, so the clicks name places on it; the page speaks
// English through the installer's language file. Pictures of both screens go to the
// build's screenshot folder.
#include "shell/src/main/tests/client_program.hpp"
#include "shell/src/main/tests/process.hpp"
#include "shell/src/main/tests/window_pixels.hpp"
#include "tools/fake-daemon/fake_daemon_process.hpp"
#include "zuvo_build_settings.hpp"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using zuvo::fake_daemon::FakeDaemonProcess;
using zuvo::testing::eventually;
using zuvo::testing::find_visible_window;
using zuvo::testing::pixels_of_colour;
using zuvo::testing::run_command;

constexpr auto patience = 60s;
// The track of a switch that is on; the settings screen shows two at least (start at
// login and automatic server), no other screen shows one.
constexpr zuvo::testing::Rgb switch_on{0x8b, 0x8c, 0xae};

struct Point {
    int x, y;
};
// Centres on the window, settings tab scrolled to the top.
constexpr Point settings_tab{356, 684};
constexpr Point local_network_row{225, 498};
// Scrolled to the end, before developer mode.
constexpr Point crash_reporting_row{225, 372};
constexpr Point support_title{225, 431};
constexpr Point diagnostics_row{225, 522};
// The diagnostics screen.
constexpr Point all_logs_filter{144, 86};

class SettingsScreensGui : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() /
                ("zuvo-settings-" + std::to_string(::getpid()));
        zuvo::testing::use_fresh_home(home_);
        std::filesystem::create_directories(home_ / "tmp");
        ::setenv("TMPDIR", (home_ / "tmp").c_str(), 1);
        std::ofstream(home_ / "tmp" / "zuvo_installer_lang.txt") << "en_US\n";
        std::filesystem::create_directories(pipe_dir_);
        std::filesystem::create_directories(ZUVO_SCREENSHOT_DIR);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    void click(Point at) const {
        run_command(
            fmt::format("xdotool mousemove --window {} {} {} click 1", window_, at.x, at.y));
        std::this_thread::sleep_for(150ms);
    }

    void scroll_to_end() const {
        run_command(fmt::format("xdotool mousemove --window {} 225 400 click --repeat 15 "
                                "--delay 60 5",
                                window_));
        std::this_thread::sleep_for(500ms);
    }

    // The web view may hold back a repaint until the next input event: the pointer
    // moves to an empty margin first.
    void picture(const std::string& name) const {
        run_command(fmt::format("xdotool mousemove --window {} 4 300", window_));
        std::this_thread::sleep_for(500ms);
        run_command(fmt::format("timeout 10 import -window {} '{}/{}.png'", window_,
                                ZUVO_SCREENSHOT_DIR, name));
    }

    std::filesystem::path home_;
    const std::filesystem::path pipe_dir_ = zuvo::build_settings::pipe_dir;
    std::string window_;
};

// How many log reads reached the daemon; only the diagnostics screen asks for its log.
std::size_t log_reads(const FakeDaemonProcess& daemon) {
    return std::ranges::count(daemon.request_log(), std::string("GetLogs"),
                              &zuvo::fake_daemon::LoggedRequest::kind);
}

// Runs one program command without a window against the fake daemon; its output ends
// with the answer line, {"ok": VALUE} or {"error": TEXT}.
std::string invoke(const std::filesystem::path& pipe_dir, std::string_view command,
                   std::string_view args = "{}") {
    return run_command(fmt::format("{} --pipe-dir '{}' {} '{}'", ZUVO_INVOKE_PATH,
                                   pipe_dir.native(), command, args))
        .output;
}

bool state_has(const FakeDaemonProcess& daemon, std::string_view part) {
    return daemon.must("state").find(part) != std::string::npos;
}

TEST_F(SettingsScreensGui, SettingsRowsAndDiagnosticsReachTheDaemon) {
    auto daemon = FakeDaemonProcess::start({"--dir", pipe_dir_.native(), "--log-entries", "5"});
    ASSERT_TRUE(daemon) << daemon.error();
    // The daemon starts where a fresh page stands: the local network allowed, and crash
    // reporting as the machine-wide settings file has it.
    invoke(pipe_dir_, "vpn_set_allow_local_network", R"({"allow":true})");
    const bool reporting =
        invoke(pipe_dir_, "vpn_get_crash_reporting").find(R"("ok":true)") != std::string::npos;
    invoke(pipe_dir_, "vpn_set_crash_reporting", fmt::format(R"({{"enabled":{}}})", reporting));
    ASSERT_TRUE(state_has(*daemon, "allow_local_network=on")) << daemon->must("state");
    const std::string reporting_after_click =
        fmt::format("crash_reporting={}", reporting ? "off" : "on");

    zuvo::testing::ClientProgram program;
    ASSERT_TRUE(program.started());
    window_ = find_visible_window("ZUVO", patience);
    ASSERT_FALSE(window_.empty()) << "no visible window named ZUVO";
    // The page takes a while to start; the tab bar answers once it has.
    ASSERT_TRUE(eventually(
        [&] {
            click(settings_tab);
            std::this_thread::sleep_for(500ms);
            return pixels_of_colour(window_, home_ / "window.rgb", switch_on) > 500;
        },
        patience))
        << "the settings screen never showed";
    picture("gui-settings");
    click(local_network_row);
    EXPECT_TRUE(eventually([&] { return state_has(*daemon, "allow_local_network=off"); }, patience))
        << daemon->must("state");

    scroll_to_end();
    picture("gui-settings-end");
    click(crash_reporting_row);
    EXPECT_TRUE(eventually([&] { return state_has(*daemon, reporting_after_click); }, patience))
        << daemon->must("state");

    for (int press = 0; press < 5; ++press) {
        click(support_title);
    }
    std::this_thread::sleep_for(500ms);
    click(diagnostics_row);
    // The screen loads the daemon's log at once and again every 2 s.
    EXPECT_TRUE(eventually([&] { return log_reads(*daemon) >= 2; }, patience));
    std::this_thread::sleep_for(1s);
    picture("gui-diagnostics-infos");
    click(all_logs_filter);
    std::this_thread::sleep_for(1s);
    picture("gui-diagnostics-logs");
}

} // namespace

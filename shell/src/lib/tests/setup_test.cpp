/*
 * Runs setup_app with SetupParts whose steps write labels into one shared log. The window
 * operations of a recording backend write into the same log, so the log shows the exact order of
 * every step. The tests cover tray mode, window mode, a missing main window and failing window
 * calls. The second group runs prepare_bundle_manager once on a real temporary folder, checking
 * how it repairs the state file and cleans the bundles folder.
 */
#include "appshell/testing/recording_app.hpp"
#include "shell/src/lib/setup.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using appshell::AppHandle;
using appshell::WindowRef;

// Records the window operations beside the recording backend's own log.
class WindowLog : public appshell::testing::RecordingApp {
  public:
    // The log belongs to the fixture, which declares it before the backend, so the log is built
    // first and destroyed last.
    explicit WindowLog(std::vector<std::string>& log) : log_(log) {}

    std::expected<void, std::string> show_window(const WindowRef& w) override {
        return note("show " + w.label);
    }
    std::expected<void, std::string> focus_window(const WindowRef& w) override {
        return note("focus " + w.label);
    }
    std::expected<void, std::string> center_window(const WindowRef& w) override {
        return note("center " + w.label);
    }
    bool fail_windows = false;

  private:
    // The operation is recorded before the failure, so failed calls still appear in the log.
    std::expected<void, std::string> note(std::string what) {
        log_.push_back(std::move(what));
        if (fail_windows) {
            return std::unexpected("no window system");
        }
        return {};
    }
    std::vector<std::string>& log_;
};

struct SetupFixture : testing::Test {
    std::vector<std::string> log;
    std::shared_ptr<WindowLog> backend = std::make_shared<WindowLog>(log);
    AppHandle app{backend};
    bool tray_mode = true;

    // Every part only logs a label. The steps that get a window add its label, such as "main".
    zuvo::shell::SetupParts parts() {
        return {
            .prepare_bundle_manager = [this](const AppHandle&) { log.push_back("bundle manager"); },
            .start_daemon_client = [this](const AppHandle&) { log.push_back("daemon client"); },
            .hand_app_to_tray = [this](const AppHandle&) { log.push_back("tray handle"); },
            .is_tray_mode = [this] { return tray_mode; },
            .position_window_near_tray =
                [this](const AppHandle&, const WindowRef& w) {
                    log.push_back("near tray " + w.label);
                },
            .switch_to_active_bundle =
                [this](const AppHandle&, const WindowRef& w) {
                    log.push_back("bundle switch " + w.label);
                },
            .set_window_visible =
                [this](bool visible) { log.push_back(visible ? "visible" : "hidden"); },
        };
    }
};

// Three steps always run. The window is then placed, switched to the bundle, shown and focused,
// and the visible flag is set last.
TEST_F(SetupFixture, RunsTheStepsInOrderInTrayMode) {
    zuvo::shell::setup_app(app, parts());
    EXPECT_EQ(log, (std::vector<std::string>{"bundle manager", "daemon client", "tray handle",
                                             "near tray main", "bundle switch main", "show main",
                                             "focus main", "visible"}));
}

TEST_F(SetupFixture, CentresTheWindowInWindowMode) {
    tray_mode = false;
    zuvo::shell::setup_app(app, parts());
    // The fourth entry is the placement step, which is "center main" in window mode instead of
    // "near tray main".
    EXPECT_EQ(log[3], "center main");
}

TEST_F(SetupFixture, StopsAfterTheTrayHandleWithoutAMainWindow) {
    backend->set_main_window_exists(false);
    zuvo::shell::setup_app(app, parts());
    // Without a main window, neither the window steps nor the visible flag is reached.
    EXPECT_EQ(log, (std::vector<std::string>{"bundle manager", "daemon client", "tray handle"}));
}

TEST_F(SetupFixture, IgnoresFailedWindowOperations) {
    backend->fail_windows = true;
    tray_mode = false;
    zuvo::shell::setup_app(app, parts());
    // The failing show, focus and center calls do not stop setup, so "visible" still comes last.
    EXPECT_EQ(log.back(), "visible");
}

} // namespace

namespace {

// The bundle manager's cell is set once per process, so one start is examined.
TEST(PrepareBundleManager, RepairsAForeignStateAndRemovesStagingLeftovers) {
    // Leaves a state file with extra text after its object, plus two staging folders, for the
    // manager to handle on its one start.
    const auto data =
        std::filesystem::temp_directory_path() / ("zuvo-setup-" + std::to_string(::getpid()));
    const auto ota = data / "ota";
    std::filesystem::create_directories(ota / "bundles" / ".downloading-abc");
    std::filesystem::create_directories(ota / "bundles" / "abc.downloading-def");
    std::ofstream(ota / "state.json")
        << R"({"binaryVersion":"0.9.0","runtimeVersion":"8","activeBundleHash":"ab"} x)";

    auto recording = appshell::testing::make_recording_handle(data);
    zuvo::shell::prepare_bundle_manager(recording.handle);

    std::ifstream in(ota / "state.json");
    const std::string state((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // These searches match text with a space after each colon, so they depend on how the state is
    // written back.
    EXPECT_NE(state.find(R"("activeBundleHash": null)"), std::string::npos) << state;
    EXPECT_NE(state.find(R"("runtimeVersion": "8")"), std::string::npos) << state;
    EXPECT_NE(state.find(R"("binaryVersion": "0.9.0")"), std::string::npos) << state;
    EXPECT_FALSE(std::filesystem::exists(ota / "bundles" / ".downloading-abc"));
    // The repaired state names no bundle, so no entry of "bundles" stays.
    EXPECT_FALSE(std::filesystem::exists(ota / "bundles" / "abc.downloading-def"));
    std::filesystem::remove_all(data);
}

} // namespace

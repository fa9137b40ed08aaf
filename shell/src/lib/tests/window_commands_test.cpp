/*
 * The fixture simulates a 450x715 window on a 1920x1080 monitor with a 1920x1032 work area. The
 * tests drive the window commands through seams and read back what was stored and which window
 * operations were made. The window mode lives in process-wide storage, so each test starts and
 * ends with it cleared. The tests cover how the mode text is stored and answered, how the window
 * is placed in each mode, and that the visible command only records its flag.
 */
#include "appshell/testing/recording_app.hpp"
#include "shell/src/lib/command_seams.hpp"
#include "shell/src/lib/window_mode.hpp"
#include "shell/src/tray_menu/tray_controller.hpp"

#include <gtest/gtest.h>

namespace zuvo::shell {
namespace {

using Operations = std::vector<std::string>;

struct WindowCommands : testing::Test {
    std::shared_ptr<appshell::testing::RecordingApp> backend =
        std::make_shared<appshell::testing::RecordingApp>();
    appshell::AppHandle app{backend};

    WindowCommands() {
        backend->simulate_windows(
            appshell::PhysicalSize{450, 715},
            appshell::Monitor{{0, 0}, {1920, 1080}, 1.0, {0, 0}, {1920, 1032}, std::nullopt});
        // Clearing here and in the destructor keeps a mode set by one test from reaching the next.
        window_mode().set("");
    }
    ~WindowCommands() override { window_mode().set(""); }
};

TEST_F(WindowCommands, TheModeIsTrayBeforeAnyChoice) {
    EXPECT_EQ(seams::get_window_mode(), Json{R"("tray")"});
}

struct ModeCase {
    const char* mode;
    const char* answered;
    Operations operations;
    bool tray_mode;
};

class SetWindowMode : public WindowCommands, public testing::WithParamInterface<ModeCase> {};

TEST_P(SetWindowMode, StoresTheTextUnchangedAndPlacesTheWindow) {
    // The command answers JSON null whether or not a window was placed.
    EXPECT_EQ(seams::set_window_mode(app, GetParam().mode), json_null());
    EXPECT_EQ(seams::get_window_mode(), Json{GetParam().answered});
    EXPECT_EQ(backend->window_operations(), GetParam().operations);
    EXPECT_EQ(is_tray_mode(), GetParam().tray_mode);
}

const Operations centred{"center main"};
// The position is 1462 = 1920 − 450 − 8 and 309 = 1032 − 715 − 8, placing the window 8 pixels in
// from the lower right corner of the work area.
const Operations beside_taskbar{"outer_size main", "set_outer_position main 1462,309"};

// The text is stored as given, with no trimming or case folding. An empty mode is answered as
// "tray" and counts as tray mode, yet the window is centred. "Tray" is not tray mode.
INSTANTIATE_TEST_SUITE_P(Modes, SetWindowMode,
                         testing::Values(ModeCase{"window", R"("window")", centred, false},
                                         ModeCase{"tray", R"("tray")", beside_taskbar, true},
                                         // Tray mode everywhere else, yet centred here.
                                         ModeCase{"", R"("tray")", centred, true},
                                         ModeCase{"Tray", R"("Tray")", centred, false},
                                         ModeCase{"dock \"x\"", R"("dock \"x\"")", centred,
                                                  false}));

TEST_F(WindowCommands, StoresTheModeWithoutAMainWindow) {
    // The mode is stored even when there is no window to place.
    backend->set_main_window_exists(false);
    EXPECT_EQ(seams::set_window_mode(app, "window"), json_null());
    EXPECT_EQ(seams::get_window_mode(), Json{R"("window")"});
    EXPECT_TRUE(backend->window_operations().empty());
}

TEST_F(WindowCommands, AnswersNullWhenTheWindowRefuses) {
    // A refused center call is not passed on, so the answer is still null.
    backend->fail_window_operation("center");
    EXPECT_EQ(seams::set_window_mode(app, "window"), json_null());
}

TEST_F(WindowCommands, VisibleOnlyRecordsTheFlag) {
    // Alternating values shows that each value is stored as given, not toggled, and that no window
    // is touched.
    for (const bool visible : {false, true, false}) {
        EXPECT_EQ(seams::set_window_visible_cmd(visible), json_null());
        EXPECT_EQ(tray_cells().window_visible.get(), visible);
    }
    EXPECT_TRUE(backend->window_operations().empty());
}

} // namespace
} // namespace zuvo::shell

/*
 * Drives the window-event, second-instance and near-tray placement functions against a recording
 * backend that logs each window operation and emitted event, then checks those logs together with
 * the tray's visible flag. Each test starts from a fixture that simulates a 450 x 715 window on a
 * 1920 x 1080 primary monitor with a 48-pixel bottom panel. The fixture also resets the shared
 * window-mode text and visible flag. The backend can be told to fail chosen operations or emits,
 * which is how the failure paths are reached. Parameterised suites cover which mode texts count as
 * tray mode and which taskbar edge each work area gives.
 */
#include "appshell/testing/recording_app.hpp"
#include "shell/src/lib/window_events.hpp"
#include "shell/src/lib/window_mode.hpp"
#include "shell/src/lib/window_placement.hpp"
#include "shell/src/tray_menu/tray_controller.hpp"

#include <gtest/gtest.h>

namespace zuvo::shell {
namespace {

using appshell::Monitor;
using appshell::PhysicalSize;
using appshell::WindowEvent;
using appshell::WindowRef;
using Operations = std::vector<std::string>;

// 1920 x 1080 at the origin, with a 48-pixel panel along the bottom.
Monitor full_hd(double scale = 1.0) {
    // The fields are read by the tests as position, size, scale factor, work-area position and
    // work-area size, with a last field left empty. The work area is 1080 - 1032 = 48 pixels
    // shorter than the monitor, so it has a panel along the bottom.
    return Monitor{{0, 0}, {1920, 1080}, scale, {0, 0}, {1920, 1032}, std::nullopt};
}

struct WindowFixture : testing::Test {
    std::shared_ptr<appshell::testing::RecordingApp> backend =
        std::make_shared<appshell::testing::RecordingApp>();
    appshell::AppHandle app{backend};
    const WindowRef main{"main"};

    // window_mode() and tray_cells() are process-wide, so each test clears the mode to tray and
    // marks the window visible. The destructor clears the mode again, so a test that switched to
    // window mode leaves nothing behind for the next one.
    WindowFixture() {
        backend->simulate_windows(PhysicalSize{450, 715}, full_hd());
        window_mode().set("");
        tray_cells().window_visible.set(true);
    }
    ~WindowFixture() override { window_mode().set(""); }
};

using CloseRequest = WindowFixture;

// Hiding comes first, and the close is only prevented once the hide has succeeded.
TEST_F(CloseRequest, HidesInsteadOfClosingAndTellsThePageOnce) {
    auto event = WindowEvent::close_requested();
    handle_window_event(app, main, event);
    EXPECT_TRUE(event.close_prevented());
    EXPECT_EQ(backend->window_operations(), Operations{"hide main"});
    EXPECT_EQ(backend->events(),
              (std::vector<appshell::testing::EmittedEvent>{{"window-hidden", "null"}}));
    EXPECT_FALSE(tray_cells().window_visible.get());
}

TEST_F(CloseRequest, InWindowModeAlsoOnlyHides) {
    window_mode().set("window");
    auto event = WindowEvent::close_requested();
    handle_window_event(app, main, event);
    EXPECT_TRUE(event.close_prevented());
    EXPECT_EQ(backend->events_named("window-hidden").size(), 1u);
}

// A failed hide returns before prevent_close, so the close goes ahead with no event sent and the
// visible flag left true.
TEST_F(CloseRequest, LetsTheWindowCloseWhenHidingFails) {
    backend->fail_window_operation("hide");
    auto event = WindowEvent::close_requested();
    handle_window_event(app, main, event);
    EXPECT_FALSE(event.close_prevented());
    EXPECT_TRUE(backend->events().empty());
    EXPECT_TRUE(tray_cells().window_visible.get());
}

// The emit's result is discarded. The close is still prevented and the flag still cleared, because
// both happen before the emit.
TEST_F(CloseRequest, AFailedEmitIsIgnored) {
    backend->set_emit_failure("the event loop is not running");
    auto event = WindowEvent::close_requested();
    handle_window_event(app, main, event);
    EXPECT_TRUE(event.close_prevented());
    EXPECT_FALSE(tray_cells().window_visible.get());
}

struct FocusCase {
    const char* mode;
    bool gained;
    bool moves;
};

class FocusChange : public WindowFixture, public testing::WithParamInterface<FocusCase> {};

TEST_P(FocusChange, MovesBesideTheTaskbarOnlyWhenGainedInTrayMode) {
    window_mode().set(GetParam().mode);
    auto event = WindowEvent::focus_changed(GetParam().gained);
    handle_window_event(app, main, event);
    // 1462 = 1920 - 450 - 8 and 309 = 1080 - 715 - 8 - 48. The window's right edge sits 8 pixels
    // in from the monitor edge and its bottom 8 pixels above the 48-pixel panel.
    const Operations moved{"outer_size main", "set_outer_position main 1462,309"};
    EXPECT_EQ(backend->window_operations(), GetParam().moves ? moved : Operations{});
    EXPECT_TRUE(backend->events().empty());
}

// Only an empty text or exact lowercase "tray" together with a focus gain moves the window. "Tray"
// counts as window mode because the comparison is case-sensitive.
INSTANTIATE_TEST_SUITE_P(Modes, FocusChange,
                         testing::Values(FocusCase{"", true, true}, FocusCase{"tray", true, true},
                                         FocusCase{"", false, false},
                                         FocusCase{"tray", false, false},
                                         FocusCase{"window", true, false},
                                         FocusCase{"window", false, false},
                                         FocusCase{"Tray", true, false}));

using SecondInstance = WindowFixture;

// The fixture's empty text is tray mode, so the window is placed first and then shown, unminimised
// and focused in that order.
TEST_F(SecondInstance, PlacesShowsUnminimisesAndFocusesInTrayMode) {
    handle_second_instance(app);
    EXPECT_EQ(backend->window_operations(),
              (Operations{"outer_size main", "set_outer_position main 1462,309", "show main",
                          "unminimize main", "focus main"}));
    EXPECT_TRUE(tray_cells().window_visible.get());
}

TEST_F(SecondInstance, LeavesThePlaceAloneInWindowMode) {
    window_mode().set("window");
    handle_second_instance(app);
    EXPECT_EQ(backend->window_operations(),
              (Operations{"show main", "unminimize main", "focus main"}));
}

// Each of the three calls has its result discarded, so focus is still attempted after show and
// unminimize fail.
TEST_F(SecondInstance, GoesOnAfterEachFailedStep) {
    window_mode().set("window");
    backend->fail_window_operation("show");
    backend->fail_window_operation("unminimize");
    handle_second_instance(app);
    EXPECT_EQ(backend->window_operations(),
              (Operations{"show main", "unminimize main", "focus main"}));
}

// Without a main window the function returns before reading the mode or touching any window.
TEST_F(SecondInstance, DoesNothingWithoutAMainWindow) {
    backend->set_main_window_exists(false);
    handle_second_instance(app);
    EXPECT_TRUE(backend->window_operations().empty());
}

using NearTray = WindowFixture;

// A missing primary monitor returns early, so not even the outer size is read.
TEST_F(NearTray, StaysWithoutAPrimaryMonitor) {
    backend->simulate_windows(PhysicalSize{450, 715}, std::nullopt);
    position_window_near_tray(app, main);
    EXPECT_TRUE(backend->window_operations().empty());
}

// A failed monitor query returns just as early as a missing monitor.
TEST_F(NearTray, StaysWhenTheMonitorQueryFails) {
    backend->fail_window_operation("primary_monitor");
    position_window_near_tray(app, main);
    EXPECT_TRUE(backend->window_operations().empty());
}

// The 340 x 540 fallback gives 1920 - 340 - 8 = 1572 and 1080 - 540 - 8 - 48 = 484. The failed
// outer_size read is still logged.
TEST_F(NearTray, TakesAnUnreadableSizeAsTheFallback) {
    backend->simulate_windows(std::nullopt, full_hd());
    position_window_near_tray(app, main);
    EXPECT_EQ(backend->window_operations(),
              (Operations{"outer_size main", "set_outer_position main 1572,484"}));
}

// A work area equal to the monitor means no panel, so the bottom row uses a scaled 48 in place of
// panel and margin. At 1.5 the margin is 12 and the row 72, giving 1920 - 450 - 12 = 1458 and 1080
// - 715 - 72 = 293.
TEST_F(NearTray, UsesTheQueryFailedRowWithoutAPanelAndScalesTheMargins) {
    auto monitor = full_hd(1.5);
    monitor.work_area_size = monitor.size;
    backend->simulate_windows(PhysicalSize{450, 715}, monitor);
    position_window_near_tray(app, main);
    EXPECT_EQ(backend->window_operations().back(), "set_outer_position main 1458,293");
}

// The failed move is still logged, so both the size read and the move attempt appear.
TEST_F(NearTray, IgnoresAFailedMove) {
    backend->fail_window_operation("set_outer_position");
    position_window_near_tray(app, main);
    EXPECT_EQ(backend->window_operations().size(), 2u);
}

struct TaskbarCase {
    const char* name;
    appshell::PhysicalPosition work_position;
    PhysicalSize work_size;
    TaskbarPosition expected;
};

void PrintTo(const TaskbarCase& c, std::ostream* os) {
    *os << c.name;
}

class TaskbarQuery : public WindowFixture, public testing::WithParamInterface<TaskbarCase> {};

// The monitor sits at 100,50, so each case checks the work area against the monitor's own position
// rather than the origin.
TEST_P(TaskbarQuery, ComparesThePrimaryWorkAreaWithTheMonitor) {
    auto monitor = full_hd();
    monitor.position = {100, 50};
    monitor.work_area_position = GetParam().work_position;
    monitor.work_area_size = GetParam().work_size;
    backend->simulate_windows(PhysicalSize{450, 715}, monitor);
    EXPECT_EQ(get_taskbar_position(app), GetParam().expected);
}

// Each expected thickness is the strip the work area leaves uncovered: top 80 - 50 = 30 and 1080 -
// 1050 = 30, left 162 - 100 = 62, right 1920 - 1858 = 62. A work area covering the whole monitor
// gives QueryFailed with zero size.
INSTANTIATE_TEST_SUITE_P(
    Edges, TaskbarQuery,
    testing::Values(TaskbarCase{"bottom", {100, 50}, {1920, 1032}, {1920, 48, TaskbarEdge::Bottom}},
                    TaskbarCase{"top", {100, 80}, {1920, 1050}, {1920, 30, TaskbarEdge::Top}},
                    TaskbarCase{"left", {162, 50}, {1858, 1080}, {62, 1080, TaskbarEdge::Left}},
                    TaskbarCase{"right", {100, 50}, {1858, 1080}, {62, 1080, TaskbarEdge::Right}},
                    TaskbarCase{"none", {100, 50}, {1920, 1080}, {0, 0, TaskbarEdge::QueryFailed}}),
    [](const auto& info) { return std::string(info.param.name); });

using TaskbarQueryFailure = WindowFixture;

// A missing primary monitor and a failing monitor query both give QueryFailed.
TEST_F(TaskbarQueryFailure, GivesQueryFailedWithoutAPrimaryMonitor) {
    backend->simulate_windows(PhysicalSize{450, 715}, std::nullopt);
    EXPECT_EQ(get_taskbar_position(app).edge, TaskbarEdge::QueryFailed);
    backend->fail_window_operation("primary_monitor");
    EXPECT_EQ(get_taskbar_position(app).edge, TaskbarEdge::QueryFailed);
}

} // namespace
} // namespace zuvo::shell

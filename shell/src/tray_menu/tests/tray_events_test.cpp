// The tray's click handling over a recording application: which events reach the
// page, when the window is shown, hidden or placed, and the visible flag.
#include "appshell/testing/recording_app.hpp"
#include "shell/src/tray_menu/tests/english_texts.hpp"
#include "shell/src/tray_menu/tray_events.hpp"

#include <gtest/gtest.h>

namespace zuvo::shell {
namespace {

using appshell::testing::EmittedEvent;

// Records the window operations the tray asks for; every one of them fails, as a
// window system that refuses would.
class WindowRecordingApp : public appshell::testing::RecordingApp {
  public:
    // Every window operation in call order, as "verb label"; the fixture's placement action
    // appends here too.
    std::vector<std::string> operations;

    std::expected<void, std::string> show_window(const appshell::WindowRef& w) override {
        return record("show " + w.label);
    }
    std::expected<void, std::string> hide_window(const appshell::WindowRef& w) override {
        return record("hide " + w.label);
    }
    std::expected<void, std::string> focus_window(const appshell::WindowRef& w) override {
        return record("focus " + w.label);
    }

  private:
    // Records the operation, then refuses it with an error, so the tests can check that the tray
    // carries on after failures.
    std::expected<void, std::string> record(std::string operation) {
        operations.push_back(std::move(operation));
        return std::unexpected("refused");
    }
};

class TrayEventsTest : public ::testing::Test {
  protected:
    TrayCells cells;
    std::shared_ptr<WindowRecordingApp> backend = std::make_shared<WindowRecordingApp>();
    // The handle over the recording backend, passed to each event handler.
    appshell::AppHandle app{backend};
    // What is_visible reports. Tests set it apart from cells.window_visible to see which of the
    // two the handlers consult.
    bool visible = false;
    bool tray_mode = true;
    int quits = 0;
    // The actions answer from the fixture's flags instead of a window system. Placing the window
    // is only logged, as "place label", and quitting is only counted.
    TrayWindowActions actions{
        .is_visible = [this](const appshell::AppHandle&,
                             const appshell::WindowRef&) { return visible; },
        .is_tray_mode = [this] { return tray_mode; },
        .position_window_near_tray =
            [this](const appshell::AppHandle&, const appshell::WindowRef& w) {
                backend->operations.push_back("place " + w.label);
            },
        .quit = [this](const appshell::AppHandle&) { ++quits; },
    };

    // Routes a menu id through the handler, as a click on that item would.
    void click(std::string_view id) { handle_tray_menu_event(cells, app, actions, id); }
};

TEST_F(TrayEventsTest, ConnectOnlyTellsThePage) {
    // The payload is recorded as the JSON text null.
    click("connect");
    EXPECT_EQ(backend->events(), (std::vector<EmittedEvent>{{"tray-toggle-vpn", "null"}}));
    EXPECT_TRUE(backend->operations.empty());
    EXPECT_EQ(quits, 0);
}

TEST_F(TrayEventsTest, SpeedtestAndSettingsShowTheWindowAndNavigate) {
    click("speedtest");
    click("settings");
    // The payloads are JSON strings, so they carry their quotes.
    EXPECT_EQ(backend->events(), (std::vector<EmittedEvent>{{"tray-navigate", R"("/speedtest")"},
                                                            {"tray-navigate", R"("/settings")"}}));
    // Shown and focused, never placed; the visible flag is not touched.
    EXPECT_EQ(backend->operations,
              (std::vector<std::string>{"show main", "focus main", "show main", "focus main"}));
    EXPECT_FALSE(cells.window_visible.get());
}

TEST_F(TrayEventsTest, NoWindowNoNavigationNoToggle) {
    // With no main window, every window-bound item is dropped before any event or operation.
    backend->set_main_window_exists(false);
    click("speedtest");
    click("settings");
    click("open");
    EXPECT_TRUE(backend->events().empty());
    EXPECT_TRUE(backend->operations.empty());
    EXPECT_FALSE(cells.window_visible.get());
    // The page still hears the connect item without a window.
    click("connect");
    EXPECT_EQ(backend->events_named("tray-toggle-vpn").size(), 1u);
}

// visible is both the window's reported state and the stored flag before the click; operations and
// visible_after are what must follow.
struct ToggleCase {
    const char* name;
    bool visible;
    bool tray_mode;
    std::vector<std::string> operations;
    bool visible_after;
};

class OpenToggle : public TrayEventsTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(OpenToggle, ShowsOrHidesAndRecordsTheFlagDespiteFailures) {
    const ToggleCase& c = GetParam();
    visible = c.visible;
    tray_mode = c.tray_mode;
    // The cell starts equal to the reported state, so only the click can change it.
    cells.window_visible.set(c.visible);
    click("open");
    EXPECT_EQ(backend->operations, c.operations);
    // The flag follows the intended state even though every show or hide was refused.
    EXPECT_EQ(cells.window_visible.get(), c.visible_after);
    EXPECT_TRUE(backend->events().empty());
}

// Hiding needs only a hide. Showing in tray mode places the window near the tray first, while
// window mode shows it where it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenToggle,
    ::testing::Values(
        ToggleCase{"ShownIsHidden", true, true, {"hide main"}, false},
        ToggleCase{"HiddenInTrayModeIsPlacedThenShown",
                   false,
                   true,
                   {"place main", "show main", "focus main"},
                   true},
        ToggleCase{
            "HiddenInWindowModeIsShownWherever", false, false, {"show main", "focus main"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrayEventsTest, QuitEndsTheProgramAndUnknownIdsDoNothing) {
    // Ids must match exactly: the empty id, the wrong case, a trailing space and the names of
    // other things all do nothing.
    for (const char* id : {"", "Quit", "quit ", "separator", "tray-toggle-vpn"}) {
        click(id);
    }
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(backend->events().empty());
    EXPECT_TRUE(backend->operations.empty());
    click("quit");
    EXPECT_EQ(quits, 1);
}

TEST_F(TrayEventsTest, OpenRetextsTheMenu) {
    // With no application handle in the cells, nothing builds a tray, so the items are planted
    // directly.
    set_tray_app_handle(cells, nullptr);
    register_tray_translations(cells, "en_US", testing::english_texts());
    cells.tray_language.set("en_US");
    // The items the tray keeps, without a facility behind them.
    struct Item : TrayMenuItem {
        std::string text;
        bool set_text(std::string_view t) override {
            text = t;
            return true;
        }
    };
    auto open = std::make_shared<Item>();
    auto other = std::make_shared<Item>();
    // One item fills the four other slots; only the first slot is checked.
    cells.tray_menu_items.set(TrayMenuItems{open, other, other, other, other});
    click("open");
    // The window was hidden, so the click shows it and the open item now offers Minimize.
    EXPECT_EQ(open->text, "Minimize");
    visible = true;
    click("open");
    EXPECT_EQ(open->text, "Open");
}

// One icon event, and whether it must toggle the window.
struct IconCase {
    const char* name;
    TrayIconEvent event;
    bool toggles;
};

class IconEvents : public TrayEventsTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(IconEvents, OnlyALeftDoubleClickToggles) {
    // The window starts shown, so a toggle hides it: the flag turns false and a hide operation is
    // logged.
    visible = true;
    cells.window_visible.set(true);
    handle_tray_icon_event(cells, app, actions, GetParam().event);
    EXPECT_EQ(cells.window_visible.get(), !GetParam().toggles);
    EXPECT_EQ(backend->operations.empty(), !GetParam().toggles);
}

using K = TrayIconEventKind;
using B = TrayMouseButton;
// Only a left-button double click toggles. Other buttons, single clicks and hover events are
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconEvents,
    ::testing::Values(IconCase{"LeftDoubleClick", {K::double_click, B::left}, true},
                      IconCase{"RightDoubleClick", {K::double_click, B::right}, false},
                      IconCase{"MiddleDoubleClick", {K::double_click, B::middle}, false},
                      IconCase{"LeftClick", {K::click, B::left}, false},
                      IconCase{"RightClick", {K::click, B::right}, false},
                      IconCase{"Enter", {K::enter, B::left}, false},
                      IconCase{"Move", {K::move, B::left}, false},
                      IconCase{"Leave", {K::leave, B::left}, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zuvo::shell

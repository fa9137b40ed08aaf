// The real program's window behaviour under Xvfb: a close request hides the
// window and tells the page once, a second start brings it back and ends with
// 0, the window modes centre it or place it beside a panel, and without a
// session bus the program still starts. The program shows a downloaded bundle
// that the test puts in place: its page reports through its background colour
// and reads the test's go-ahead from a file of the bundle.
#include "shell/src/main/tests/client_program.hpp"
#include "shell/src/main/tests/process.hpp"
#include "shell/src/main/tests/window_pixels.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// After the test headers: Xlib defines macros such as None.
#include "shell/src/main/tests/close_request.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using zuvo::testing::eventually;
using zuvo::testing::find_visible_window;
using zuvo::testing::pixels_of_colour;
using zuvo::testing::Rgb;
using zuvo::testing::run_command;

constexpr int screen_width = 1280;
constexpr int screen_height = 1024;
constexpr int panel_height = 48;
constexpr const char* bundle_hash =
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Red until something happened; then the colour of what happened. The page is held to
// the program's policy, so its script is a file of the bundle.
constexpr const char* page = R"(<!doctype html><html><head><style>
html,body{margin:0;height:100%;background:#ff0000}</style></head><body>
<script src="/page.js"></script></body></html>)";
constexpr const char* page_script = R"(
const Z = window.__ZUVO__;
const paint = colour => { document.body.style.background = colour; };
let hidden = 0;
Z.listen("window-hidden", () => { hidden += 1; paint(hidden === 1 ? "#00ff00" : "#0000ff"); });
const waitFor = async name => {
  while (!(await fetch("/" + name).then(r => r.ok).catch(() => false))) {
    await new Promise(resolve => setTimeout(resolve, 100));
  }
};
(async () => {
  await waitFor("go-window");
  await Z.invoke("set_window_mode", { mode: "window" });
  paint((await Z.invoke("get_window_mode")) === "window" ? "#ffff00" : "#ff00ff");
  await waitFor("go-tray");
  await Z.invoke("set_window_mode", { mode: "tray" });
  paint((await Z.invoke("get_window_mode")) === "tray" ? "#00ffff" : "#ff00ff");
})();
)";

// Announces a window manager with a work area that leaves a panel along the
// bottom, as GDK reads it; the test's own connection keeps the check window.
class SimulatedPanel {
  public:
    SimulatedPanel() : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) {
            return;
        }
        const Window root = DefaultRootWindow(display_);
        check_ = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
        const Atom supporting = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        const Atom work_area = XInternAtom(display_, "_NET_WORKAREA", False);
        const long check = static_cast<long>(check_);
        put(check_, supporting, XA_WINDOW, &check, 1);
        put(root, supporting, XA_WINDOW, &check, 1);
        const long supported[] = {static_cast<long>(supporting), static_cast<long>(work_area)};
        put(root, XInternAtom(display_, "_NET_SUPPORTED", False), XA_ATOM, supported, 2);
        const long area[] = {0, 0, screen_width, screen_height - panel_height};
        put(root, work_area, XA_CARDINAL, area, 4);
        XSync(display_, False);
    }
    ~SimulatedPanel() {
        if (display_ == nullptr) {
            return;
        }
        const Window root = DefaultRootWindow(display_);
        for (const char* name : {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_WORKAREA"}) {
            XDeleteProperty(display_, root, XInternAtom(display_, name, False));
        }
        XDestroyWindow(display_, check_);
        XCloseDisplay(display_);
    }
    SimulatedPanel(const SimulatedPanel&) = delete;
    SimulatedPanel& operator=(const SimulatedPanel&) = delete;

    Display* display() const { return display_; }

  private:
    void put(Window window, Atom property, Atom type, const long* values, int count) {
        XChangeProperty(display_, window, property, type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values), count);
    }

    Display* display_;
    Window check_ = 0;
};

struct Placement {
    int x = 0;
    int y = 0;
    bool operator==(const Placement&) const = default;
};

class RunningProgram : public testing::Test {
  protected:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() /
                ("zuvo-behaviour-" + std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        zuvo::testing::use_fresh_home(home_);
        const auto ota = home_ / "data" / "com.zuvo.client" / "ota";
        bundle_ = ota / "bundles" / bundle_hash;
        std::filesystem::create_directories(bundle_);
        std::ofstream(bundle_ / "index.html") << page;
        std::ofstream(bundle_ / "page.js") << page_script;
        std::ofstream(ota / "state.json")
            << R"({"activeBundleHash":")" << bundle_hash
            << R"(","pendingBundleHash":null,"activeVersion":"1.0.0","pendingVersion":null,)"
               R"("runtimeVersion":"8","binaryVersion":"0.9.0"})";
        ASSERT_NE(panel_.display(), nullptr);
    }

    void TearDown() override {
        client_.reset();
        // The web view's own processes may still write their caches there for a moment
        // after the program has ended.
        std::error_code error;
        EXPECT_TRUE(eventually([&] {
            std::filesystem::remove_all(home_, error);
            return !error;
        })) << home_
            << ": " << error.message();
    }

    // Starts the program with the environment's changes and finds its window.
    void start(const std::vector<std::string>& environment_changes = {}) {
        client_.emplace(home_ / "stderr.txt", environment_changes);
        ASSERT_TRUE(client_->started());
        const auto found = find_visible_window("ZUVO", 30s);
        ASSERT_FALSE(found.empty()) << "no visible window named ZUVO";
        window_ = std::stoul(found);
    }

    void go_ahead(const char* name) { std::ofstream(bundle_ / name) << "go"; }

    bool viewable() {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(panel_.display(), window_, &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }

    Placement placement() {
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(panel_.display(), window_, DefaultRootWindow(panel_.display()), 0, 0,
                              &x, &y, &child);
        return {x, y};
    }

    // Whether most of the window shows the colour.
    bool shows(Rgb colour) {
        return pixels_of_colour(std::to_string(window_), home_ / "window.rgb", colour) >
               450u * 715u / 2;
    }

    void request_close() { zuvo::testing::request_close(panel_.display(), window_); }

    bool still_running() { return client_->running(); }

    std::string error_output() {
        std::ifstream in(home_ / "stderr.txt");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    SimulatedPanel panel_;
    std::filesystem::path home_;
    std::filesystem::path bundle_;
    std::optional<zuvo::testing::ClientProgram> client_;
    Window window_ = 0;
};

constexpr Placement beside_panel{screen_width - 450 - 8, screen_height - 715 - 8 - panel_height};
constexpr Placement centred{(screen_width - 450) / 2, (screen_height - 715) / 2};

TEST_F(RunningProgram, ACloseRequestHidesTheWindowAndASecondStartBringsItBack) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(eventually([&] { return shows({255, 0, 0}); })) << "the bundle page is not shown";
    EXPECT_EQ(placement(), beside_panel);

    request_close();
    ASSERT_TRUE(eventually([&] { return !viewable(); })) << "the close request did not hide it";
    EXPECT_TRUE(still_running());

    // Its argument is not UTF-8, which the bus cannot carry as it stands.
    const auto second =
        run_command(std::string("timeout 60 ") + ZUVO_CLIENT_PATH + " \"$(printf '\\377')\" 2>&1");
    EXPECT_EQ(second.exit_code, 0) << second.output;
    ASSERT_TRUE(eventually([&] { return viewable(); })) << "the second start did not show it";
    EXPECT_TRUE(eventually([&] {
        return shows({0, 255, 0});
    })) << "the page did not hear exactly one window-hidden";
    EXPECT_EQ(placement(), beside_panel);
    EXPECT_TRUE(still_running());
}

TEST_F(RunningProgram, WindowModeCentresAndTrayModePlacesBesideThePanel) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(eventually([&] { return shows({255, 0, 0}); })) << "the bundle page is not shown";

    go_ahead("go-window");
    ASSERT_TRUE(eventually([&] { return shows({255, 255, 0}); })) << "window mode not taken";
    EXPECT_EQ(placement(), centred);

    go_ahead("go-tray");
    ASSERT_TRUE(eventually([&] { return shows({0, 255, 255}); })) << "tray mode not taken";
    EXPECT_EQ(placement(), beside_panel);

    // Moved away, it comes back beside the panel when it gains the focus.
    XMoveWindow(panel_.display(), window_, 10, 10);
    XSync(panel_.display(), False);
    ASSERT_TRUE(eventually([&] { return placement() == Placement{10, 10}; }));
    XSetInputFocus(panel_.display(), None, RevertToNone, CurrentTime);
    XSync(panel_.display(), False);
    XSetInputFocus(panel_.display(), window_, RevertToParent, CurrentTime);
    XSync(panel_.display(), False);
    EXPECT_TRUE(eventually([&] { return placement() == beside_panel; }));
}

TEST_F(RunningProgram, StartsWithoutASessionBus) {
    ASSERT_NO_FATAL_FAILURE(start({"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"}));
    EXPECT_TRUE(still_running());
    EXPECT_NE(error_output().find("warning: single instance is off"), std::string::npos)
        << error_output();
}

} // namespace

// The window commands through the real bridge: a page in a real window under
// Xvfb asks about itself, the monitors and the pointer, then hides itself.
#include "appshell/gtk/application.hpp"
#include "appshell/plugins/window/window_plugin.hpp"
#include "appshell/testing/memory_assets.hpp"
#include "appshell/testing/run_within.hpp"

#include <boost/json.hpp>
#include <filesystem>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

namespace {

namespace json = boost::json;
using namespace appshell;

// The page calls each query with the label "main" and turns a rejection into a "rejected:" string,
// so one refused call does not stop the loop. It sends all answers at once through "report", then
// hides its window and passes hide's answer on through "hidden", which ends the run.
constexpr const char* page = R"(<!doctype html><html><body><script>
(async () => {
  const call = (command, args) => window.__ZUVO__
    .invoke("plugin:window|" + command, args || { label: "main" })
    .catch(e => "rejected:" + e);
  const r = {};
  for (const command of ["title", "scale_factor", "theme", "inner_size", "outer_size",
      "inner_position", "outer_position", "is_visible", "is_focused", "is_decorated",
      "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_minimized",
      "is_maximized", "is_fullscreen", "is_enabled", "is_always_on_top", "get_all_windows",
      "available_monitors", "current_monitor", "primary_monitor", "cursor_position",
      "internal_toggle_maximize"]) {
    r[command] = await call(command);
  }
  r.inside = await call("monitor_from_point", { x: 10, y: 10 });
  r.outside = await call("monitor_from_point", { x: -5000, y: 10 });
  r.refused = await call("close");
  await window.__ZUVO__.invoke("report", r);
  const hidden = await call("hide");
  await window.__ZUVO__.invoke("hidden", { hidden });
})();
</script></body></html>)";

// The window commands the program grants, and nothing else.
class WindowGrant : public CommandAuthority {
  public:
    // Grants the main window's window commands except close. The page's close call is therefore
    // refused here with the ACL text instead of reaching the plugin.
    bool allows(std::string_view key, std::string_view window) const override {
        return window == "main" && key.starts_with("plugin:window|") &&
               key != "plugin:window|close";
    }
};

// The window starts hidden, undecorated, neither resizable nor maximizable, at 450 x 715, so the
// report can be checked against these settings. The setup step shows it.
ShellContext test_context() {
    ShellContext context;
    context.configuration.identifier = "test.appshell.window";
    WindowSettings window;
    window.label = "main";
    window.url = "index.html";
    window.width = 450;
    window.height = 715;
    window.resizable = false;
    window.maximizable = false;
    window.decorations = false;
    window.visible = false;
    window.title = "ZUVO";
    context.configuration.app.windows.push_back(window);
    context.assets = std::make_shared<appshell::testing::MemoryAssets>(
        appshell::testing::MemoryAssets::Files{{"/index.html", page}});
    context.permission_authority = std::make_shared<WindowGrant>();
    return context;
}

// What the handler saw. visible_after_hide starts true so that a hide that never took effect fails
// the last check.
struct Observed {
    std::string report;
    bool visible_after_hide = true;
    std::string hide_answer;
    bool timed_out = false;
};

TEST(WindowPluginGui, APageReadsItsWindowAndHidesIt) {
    // The process id in the folder name keeps parallel runs apart.
    const auto dir =
        std::filesystem::temp_directory_path() / ("appshell-window-" + std::to_string(getpid()));
    // Points the data and cache folders at that folder, which is removed once the run is over.
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    setenv("XDG_CACHE_HOME", dir.c_str(), 1);

    Observed seen;
    Builder builder;
    builder.plugin(make_window_plugin());
    // Moves the main window to (100, 200) before showing it. This is why both positions in the
    // report read 100, 200 and is_visible reads true.
    builder.setup([](App& app) {
        const auto main = app.handle().get_main_window();
        ASSERT_TRUE(main);
        (void)app.handle().set_outer_position(*main, {100, 200});
        (void)app.handle().show_window(*main);
    });
    // Handles the page's own "report" and "hidden" commands. On "hidden" it reads the window's
    // state after hide has answered, then quits the GTK loop so that run_within returns.
    builder.invoke_handler([&seen](Invocation& invocation, const AppHandle& app) {
        const auto& args = std::get<JsonArgs>(invocation.payload).text;
        if (invocation.command == "report") {
            seen.report = args;
        } else if (invocation.command == "hidden") {
            seen.hide_answer = args;
            seen.visible_after_hide = app.window_state(WindowRef{"main"}).value().visible;
            gtk_main_quit();
        }
        // Every call is resolved so that the page's awaits go on to the next step.
        invocation.responder.resolve("null");
        return true;
    });
    auto app = builder.build(test_context());
    ASSERT_TRUE(app) << app.error();
    // The run is bounded at 90 seconds. A false return marks a timeout, and the failure message
    // prints whatever report arrived.
    seen.timed_out = !appshell::testing::run_within(*app, std::chrono::seconds(90));
    std::filesystem::remove_all(dir);

    ASSERT_FALSE(seen.timed_out) << "report: " << seen.report;
    const auto r = json::parse(seen.report).as_object();
    EXPECT_EQ(r.at("title"), "ZUVO");
    EXPECT_EQ(r.at("scale_factor").to_number<double>(), 1.0);
    EXPECT_TRUE(r.at("theme") == "light" || r.at("theme") == "dark") << r.at("theme");
    EXPECT_EQ(r.at("inner_size"), json::parse(R"({"width":450,"height":715})"));
    EXPECT_EQ(r.at("outer_size"), json::parse(R"({"width":450,"height":715})"));
    EXPECT_EQ(r.at("outer_position"), json::parse(R"({"x":100,"y":200})"));
    EXPECT_EQ(r.at("inner_position"), json::parse(R"({"x":100,"y":200})"));
    EXPECT_EQ(r.at("is_visible"), true);
    EXPECT_EQ(r.at("is_decorated"), false);
    EXPECT_EQ(r.at("is_resizable"), false);
    EXPECT_EQ(r.at("is_maximizable"), false);
    EXPECT_EQ(r.at("is_minimizable"), true);
    EXPECT_EQ(r.at("is_closable"), true);
    EXPECT_EQ(r.at("is_minimized"), false);
    EXPECT_EQ(r.at("is_maximized"), false);
    EXPECT_EQ(r.at("is_fullscreen"), false);
    EXPECT_EQ(r.at("is_enabled"), true);
    EXPECT_EQ(r.at("is_always_on_top"), false);
    EXPECT_TRUE(r.at("is_focused").is_bool());
    EXPECT_EQ(r.at("get_all_windows"), json::parse(R"(["main"])"));
    EXPECT_EQ(r.at("internal_toggle_maximize"), nullptr);

    // The test expects exactly one 1280 x 1024 monitor at scale 1, the screen it runs on.
    const auto screen = json::parse(R"({"width":1280,"height":1024})");
    ASSERT_EQ(r.at("available_monitors").as_array().size(), 1u);
    EXPECT_EQ(r.at("available_monitors").as_array()[0].at("size"), screen);
    EXPECT_EQ(r.at("primary_monitor").at("size"), screen);
    EXPECT_EQ(r.at("primary_monitor").at("scaleFactor").to_number<double>(), 1.0);
    EXPECT_EQ(r.at("current_monitor"), r.at("primary_monitor"));
    // The point (10, 10) lies on the primary monitor, while (-5000, 10) lies on none and answers
    // null.
    EXPECT_EQ(r.at("inside"), r.at("primary_monitor"));
    EXPECT_EQ(r.at("outside"), nullptr);
    EXPECT_TRUE(r.at("cursor_position").at("x").is_int64());
    // The text is the authority's ACL refusal, not the plugin's "not found", so the authority
    // refused close before the plugin saw it.
    EXPECT_EQ(r.at("refused"), "rejected:Command plugin:window|close not allowed by ACL");

    // hide resolves null, and the page wraps that answer as {hidden: null}.
    EXPECT_EQ(seen.hide_answer, R"({"hidden":null})");
    EXPECT_FALSE(seen.visible_after_hide);
}

} // namespace

/*
 * Checks the window plugin against a RecordingApp backend without a real window. Each call makes a
 * fresh plugin, invokes one command as the "main" webview and reads the answer the responder got
 * before invoke returned. The fixture shares one backend between the AppHandle and the test. A
 * test can therefore configure simulated windows, a monitor and failing operations first, and
 * afterwards read the operations the plugin caused. A parameter table covers how
 * monitor_from_point reads or refuses its coordinates.
 */
#include "appshell/plugins/window/window_plugin.hpp"
#include "appshell/testing/recording_app.hpp"

#include <gtest/gtest.h>

namespace {

using namespace appshell;

// The answer slot is shared with the responder. If nothing answered before invoke returned, it
// stays empty and text_of shows "(no answer)".
std::optional<InvokeAnswer> call(std::string_view command, std::string args, const AppHandle& app) {
    auto answer = std::make_shared<std::optional<InvokeAnswer>>();
    auto plugin = make_window_plugin();
    plugin->invoke(command,
                   Invocation{"plugin:window|" + std::string(command), JsonArgs{std::move(args)},
                              "main", Responder([answer](InvokeAnswer a) { *answer = a; })},
                   app);
    return *answer;
}

// Flattens an answer for comparison: resolved JSON text as it is, or a rejection prefixed
// "rejected:".
std::string text_of(const std::optional<InvokeAnswer>& answer) {
    if (!answer) {
        return "(no answer)";
    }
    if (const auto* resolved = std::get_if<Resolved>(&*answer)) {
        return resolved->json;
    }
    return "rejected:" + std::get<Rejected>(*answer).error;
}

struct WindowPlugin : ::testing::Test {
    std::shared_ptr<appshell::testing::RecordingApp> backend =
        std::make_shared<appshell::testing::RecordingApp>();
    AppHandle app{backend};
};

TEST_F(WindowPlugin, HidesTheCallingWindowWhateverTheLabelSays) {
    // Without simulate_windows every backend window operation is refused and nothing is recorded.
    backend->simulate_windows(PhysicalSize{450, 715}, std::nullopt);
    // The args name "other", yet the backend records "hide main", because the plugin acts on the
    // calling webview's label.
    EXPECT_EQ(text_of(call("hide", R"({"label":"other"})", app)), "null");
    EXPECT_EQ(backend->window_operations(), std::vector<std::string>{"hide main"});
}

TEST_F(WindowPlugin, ActionsAnswerNullWhenTheWindowRefuses) {
    backend->simulate_windows(PhysicalSize{450, 715}, std::nullopt);
    // hide fails in the backend, yet the expected answer is still null, as for the other two
    // actions.
    backend->fail_window_operation("hide");
    for (const auto* command : {"hide", "start_dragging", "internal_toggle_maximize"}) {
        EXPECT_EQ(text_of(call(command, R"({"label":"main"})", app)), "null") << command;
    }
}

// No windows are simulated, so the backend's monitor queries fail. The plugin answers null or an
// empty list instead of rejecting.
TEST_F(WindowPlugin, MonitorQueriesAnswerNullWithoutAMonitor) {
    for (const auto* command : {"primary_monitor", "current_monitor"}) {
        EXPECT_EQ(text_of(call(command, "{}", app)), "null") << command;
    }
    EXPECT_EQ(text_of(call("available_monitors", "{}", app)), "[]");
    EXPECT_EQ(text_of(call("monitor_from_point", R"({"x":1,"y":2})", app)), "null");
}

TEST_F(WindowPlugin, DescribesThePrimaryMonitor) {
    // Monitor fields run in the order position, size, scale, work-area position, work-area size,
    // name, as the expected JSON shows.
    backend->simulate_windows(
        PhysicalSize{450, 715},
        Monitor{{0, 0}, {1920, 1080}, 1.5, {0, 0}, {1920, 1032}, std::string("HDMI-1")});
    // The scale 1.5 serializes as 1.5E0, Boost.JSON's form for a double.
    EXPECT_EQ(text_of(call("primary_monitor", "{}", app)),
              R"({"name":"HDMI-1","position":{"x":0,"y":0},"size":{"width":1920,"height":1080},)"
              R"("workArea":{"position":{"x":0,"y":0},"size":{"width":1920,"height":1032}},)"
              R"("scaleFactor":1.5E0})");
}

struct PointCase {
    const char* args;
    const char* answer;
};

class MonitorFromPoint : public WindowPlugin, public ::testing::WithParamInterface<PointCase> {};

TEST_P(MonitorFromPoint, ReadsTheNumbersOfThePoint) {
    EXPECT_EQ(text_of(call("monitor_from_point", GetParam().args, app)), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Points, MonitorFromPoint,
    ::testing::Values(
        PointCase{R"({"x":1.5,"y":-2})", "null"},
        PointCase{R"({"x":-2147483648,"y":2147483647.5})", "null"},
        PointCase{R"({"y":2})", "rejected:invalid args `x` for command `monitor_from_point`: "
                                "command monitor_from_point missing required key x"},
        PointCase{R"({"x":1,"y":"2"})", "rejected:invalid args `y` for command "
                                        "`monitor_from_point`: invalid type: string \"2\", "
                                        "expected f64"},
        PointCase{R"({"x":1e10,"y":0})",
                  "rejected:invalid args `x` for command `monitor_from_point`: invalid value: "
                  "floating point `10000000000.0`, expected a coordinate in the signed 32-bit "
                  "range"},
        PointCase{R"({"x":0,"y":-2147483649})",
                  "rejected:invalid args `y` for command `monitor_from_point`: invalid value: "
                  "integer `-2147483649`, expected a coordinate in the signed 32-bit range"},
        PointCase{"[]", "rejected:invalid args `x` for command `monitor_from_point`: command "
                        "monitor_from_point missing required key x"}));

// A bytes payload has no keys, so reading x is refused with the bytes-payload text.
TEST_F(WindowPlugin, APointFromBytesIsRefused) {
    std::optional<InvokeAnswer> answer;
    make_window_plugin()->invoke(
        "monitor_from_point",
        Invocation{"plugin:window|monitor_from_point", RawBytes{{1}}, "main",
                   Responder([&answer](InvokeAnswer a) { answer = std::move(a); })},
        app);
    EXPECT_EQ(text_of(answer), "rejected:invalid args `x` for command `monitor_from_point`: "
                               "command monitor_from_point expected a value for key x but the "
                               "IPC call used a bytes payload");
}

// close and set_size have no branch in the plugin, so it answers "not found" itself, whatever a
// grant allows.
TEST_F(WindowPlugin, UnknownAndUngrantedCommandsAreNotFound) {
    EXPECT_EQ(text_of(call("close", "{}", app)), "rejected:Command plugin:window|close not found");
    EXPECT_EQ(text_of(call("set_size", "{}", app)),
              "rejected:Command plugin:window|set_size not found");
}

} // namespace

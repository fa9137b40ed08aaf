/*
 * Answers the page's window commands. invoke hands each command to answer_of, which tries the
 * three actions, then the state queries, the window list, the monitor queries, the point lookup
 * and the pointer, and otherwise answers "not found". invoke then resolves with the serialized
 * JSON or rejects with the error text. Actions, state queries and current_monitor all target the
 * calling webview's label, never a label given in the arguments. State queries read one
 * WindowState through a table of flag members and a chain for the other fields.
 */
#include "appshell/plugins/window/window_plugin.hpp"

#include "appshell/core/command_arguments.hpp"
#include "appshell/plugins/window/window_json.hpp"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <functional>
#include <map>

namespace appshell {

namespace {

namespace json = boost::json;

using Answer = std::expected<json::value, std::string>;

// One flag of the window's state.
using Flag = bool WindowState::*;

// The transparent std::less<> lets find take the command as a string_view without building a
// std::string. The table is built once, on the first call.
const std::map<std::string_view, Flag, std::less<>>& flag_queries() {
    static const std::map<std::string_view, Flag, std::less<>> flags{
        {"is_always_on_top", &WindowState::always_on_top},
        {"is_closable", &WindowState::closable},
        {"is_decorated", &WindowState::decorated},
        {"is_enabled", &WindowState::enabled},
        {"is_focused", &WindowState::focused},
        {"is_fullscreen", &WindowState::fullscreen},
        {"is_maximizable", &WindowState::maximizable},
        {"is_maximized", &WindowState::maximized},
        {"is_minimizable", &WindowState::minimizable},
        {"is_minimized", &WindowState::minimized},
        {"is_resizable", &WindowState::resizable},
        {"is_visible", &WindowState::visible},
    };
    return flags;
}

// The answer of a query of the window's own state, or none for other commands.
std::optional<json::value> state_answer(std::string_view command, const WindowState& state) {
    // state.*member reads the flag that the command's entry points to.
    if (const auto flag = flag_queries().find(command); flag != flag_queries().end()) {
        return json::value(state.*(flag->second));
    }
    if (command == "title") {
        return json::value(state.title);
    }
    if (command == "scale_factor") {
        return json::value(state.scale_factor);
    }
    if (command == "theme") {
        return theme_json(state.theme);
    }
    if (command == "inner_position") {
        return position_json(state.inner_position);
    }
    if (command == "outer_position") {
        return position_json(state.outer_position);
    }
    if (command == "inner_size") {
        return size_json(state.inner_size);
    }
    if (command == "outer_size") {
        return size_json(state.outer_size);
    }
    // nullopt means the command is not a state query, and is_state_query depends on exactly this.
    return std::nullopt;
}

// The probe's values never matter, because state_answer gives a value for a known command whatever
// the state holds. A default WindowState thus tells whether to fetch the real state at all.
bool is_state_query(std::string_view command) {
    static const WindowState probe;
    return state_answer(command, probe).has_value();
}

// A coordinate of monitor_from_point: any number inside the signed 32-bit range, a
// fraction cut off.
struct CoordinateReader {
    using value_type = std::int32_t;
    zuvo::json::Result<std::int32_t> read(const zuvo::json::Value& value) const {
        auto number = NumberReader{}.read(value);
        if (!number) {
            return std::unexpected(std::move(number.error()));
        }
        // The negated test also refuses NaN, since every comparison with it is false. The upper
        // end is exclusive, so 2147483647.5 passes and becomes 2147483647.
        if (!(*number >= -2147483648.0 && *number < 2147483648.0)) {
            return std::unexpected(zuvo::json::invalid_value(
                zuvo::json::describe(value), "a coordinate in the signed 32-bit range"));
        }
        // The cast cuts toward zero: 1.5 gives 1 and -2.7 gives -2.
        return static_cast<std::int32_t>(*number);
    }
};

// The point of monitor_from_point: {x, y}.
std::expected<PhysicalPosition, std::string> read_point(const InvokePayload& payload) {
    // x is read before y, so when both are bad only x's error reaches the page.
    const CommandArguments args("monitor_from_point", payload);
    auto x = args.read("x", CoordinateReader{});
    if (!x) {
        return std::unexpected(std::move(x.error()));
    }
    auto y = args.read("y", CoordinateReader{});
    if (!y) {
        return std::unexpected(std::move(y.error()));
    }
    return PhysicalPosition{*x, *y};
}

Answer answer_of(std::string_view command, const Invocation& invocation, const AppHandle& app) {
    const WindowRef caller{invocation.webview_label};
    if (command == "hide") {
        (void)app.hide_window(caller);
        return nullptr;
    }
    if (command == "start_dragging") {
        (void)app.start_dragging(caller);
        return nullptr;
    }
    if (command == "internal_toggle_maximize") {
        (void)app.toggle_maximize(caller);
        return nullptr;
    }
    // The state is fetched only for state queries, and a failed fetch becomes a rejection.
    if (is_state_query(command)) {
        auto state = app.window_state(caller);
        if (!state) {
            return std::unexpected(state.error());
        }
        // The dereference holds because is_state_query already found an answer for this command.
        return *state_answer(command, *state);
    }
    if (command == "get_all_windows") {
        json::array labels;
        for (const auto& window : app.windows()) {
            labels.emplace_back(window.label);
        }
        return labels;
    }
    if (command == "available_monitors") {
        json::array monitors;
        // A failed monitor list answers [], and the monitor queries below turn a failure into
        // null. cursor_position instead rejects on failure.
        for (const auto& monitor : app.available_monitors().value_or(std::vector<Monitor>{})) {
            monitors.push_back(monitor_json(monitor));
        }
        return monitors;
    }
    if (command == "current_monitor") {
        return monitor_json(app.current_monitor(caller).value_or(std::nullopt));
    }
    if (command == "primary_monitor") {
        return monitor_json(app.primary_monitor().value_or(std::nullopt));
    }
    if (command == "monitor_from_point") {
        const auto point = read_point(invocation.payload);
        if (!point) {
            return std::unexpected(point.error());
        }
        return monitor_json(app.monitor_from_point(*point).value_or(std::nullopt));
    }
    if (command == "cursor_position") {
        auto position = app.cursor_position();
        if (!position) {
            return std::unexpected(position.error());
        }
        return position_json(*position);
    }
    // Reached by every other command, including ones a grant allows.
    return std::unexpected(fmt::format("Command plugin:window|{} not found", command));
}

class WindowPlugin : public Plugin {
  public:
    std::string name() const override { return "window"; }

    // Every path through answer_of returns an answer, so each invocation is answered once, before
    // invoke returns.
    void invoke(std::string_view command, Invocation invocation, const AppHandle& app) override {
        auto answer = answer_of(command, invocation, app);
        if (answer) {
            invocation.responder.resolve(json::serialize(*answer));
        } else {
            invocation.responder.reject(std::move(answer.error()));
        }
    }
};

} // namespace

std::unique_ptr<Plugin> make_window_plugin() {
    return std::make_unique<WindowPlugin>();
}

} // namespace appshell

/*
 * Turns tray menu clicks and icon events into window actions and events for the page. Menu ids are
 * matched as plain strings, and unknown ids are ignored. Window calls go through the application
 * handle with results discarded, while visibility checks, tray positioning and quitting go through
 * TrayWindowActions.
 */
#include "shell/src/tray_menu/tray_events.hpp"

#include "common/json/writer.hpp"

namespace zuvo::shell {

namespace {

// The "open" item and the icon's double-click: hide a shown window, show a
// hidden one. Window failures are ignored; the flag follows in any case.
void toggle_main_window(TrayCells& cells, const appshell::AppHandle& app,
                        const TrayWindowActions& actions) {
    const auto window = app.get_main_window();
    if (!window) {
        return;
    }
    // Live visibility from actions decides, not the window_visible cell; the cell is then set to
    // match, which also rewrites the open row.
    if (actions.is_visible(app, *window)) {
        (void)app.hide_window(*window);
        set_window_visible(cells, false);
        return;
    }
    // Only in tray mode is the window moved next to the tray before it shows.
    if (actions.is_tray_mode()) {
        actions.position_window_near_tray(app, *window);
    }
    (void)app.show_window(*window);
    (void)app.focus_window(*window);
    set_window_visible(cells, true);
}

} // namespace

void handle_tray_menu_event(TrayCells& cells, const appshell::AppHandle& app,
                            const TrayWindowActions& actions, std::string_view id) {
    if (id == "open") {
        toggle_main_window(cells, app, actions);
    } else if (id == "connect") {
        (void)app.emit_event("tray-toggle-vpn", "null");
    } else if (id == "speedtest") {
        show_window_and_navigate(app, "/speedtest");
    } else if (id == "settings") {
        show_window_and_navigate(app, "/settings");
    } else if (id == "quit") {
        actions.quit(app);
    }
}

// The route is sent as a quoted JSON string after the window is shown.
void show_window_and_navigate(const appshell::AppHandle& app, std::string_view route) {
    const auto window = app.get_main_window();
    if (!window) {
        return;
    }
    (void)app.show_window(*window);
    (void)app.focus_window(*window);
    (void)app.emit_event("tray-navigate", json::quote(route));
}

void handle_tray_icon_event(TrayCells& cells, const appshell::AppHandle& app,
                            const TrayWindowActions& actions, TrayIconEvent event) {
    // Only a left double-click toggles; any other kind or button is ignored.
    if (event.kind == TrayIconEventKind::double_click && event.button == TrayMouseButton::left) {
        toggle_main_window(cells, app, actions);
    }
}

} // namespace zuvo::shell

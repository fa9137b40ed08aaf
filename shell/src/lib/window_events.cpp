/*
 * Implements the window-event and second-instance handlers. Both read the shared window mode to
 * decide whether to place the window beside the taskbar.
 */
#include "shell/src/lib/window_events.hpp"

#include "shell/src/lib/window_mode.hpp"
#include "shell/src/lib/window_placement.hpp"
#include "shell/src/tray_menu/tray_controller.hpp"

namespace zuvo::shell {

void handle_window_event(const appshell::AppHandle& app, const appshell::WindowRef& window,
                         appshell::WindowEvent& event) {
    switch (event.kind()) {
    case appshell::WindowEvent::Kind::close_requested:
        // Hiding is tried before the close is stopped, so a window that cannot be hidden is still
        // allowed to close.
        if (!app.hide_window(window)) {
            return;
        }
        event.prevent_close();
        set_window_visible(tray_cells(), false);
        (void)app.emit_event("window-hidden", "null");
        return;
    case appshell::WindowEvent::Kind::focused:
        // Losing focus does nothing; only a focus gain in tray mode places the window.
        if (event.focused() && is_tray_mode()) {
            position_window_near_tray(app, window);
        }
        return;
    }
}

void handle_second_instance(const appshell::AppHandle& app) {
    const auto window = app.get_main_window();
    if (!window) {
        return;
    }
    if (is_tray_mode()) {
        position_window_near_tray(app, *window);
    }
    (void)app.show_window(*window);
    (void)app.unminimize_window(*window);
    (void)app.focus_window(*window);
}

} // namespace zuvo::shell

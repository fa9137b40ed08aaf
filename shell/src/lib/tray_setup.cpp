/*
 * Builds the tray's host over the application handle at start-up and stores it in the shared tray
 * cells. The host gets callbacks into the window code for visibility, mode, placement and
 * quitting.
 */
#include "shell/src/lib/tray_setup.hpp"

#include "shell/src/lib/window_mode.hpp"
#include "shell/src/lib/window_placement.hpp"
#include "shell/src/tray_menu/desktop_tray_host.hpp"
#include "shell/src/tray_menu/tray_controller.hpp"

#include <memory>

namespace zuvo::shell {

namespace {

// A window whose state cannot be read counts as hidden. quit asks the application to exit with
// code 0.
TrayWindowActions program_window_actions() {
    return TrayWindowActions{
        .is_visible =
            [](const appshell::AppHandle& app, const appshell::WindowRef& window) {
                const auto state = app.window_state(window);
                return state && state->visible;
            },
        .is_tray_mode = [] { return is_tray_mode(); },
        .position_window_near_tray = position_window_near_tray,
        .quit = [](const appshell::AppHandle& app) { app.exit(0); },
    };
}

} // namespace

void hand_app_to_tray(const appshell::AppHandle& app) {
    set_tray_app_handle(tray_cells(), std::make_shared<DesktopTrayHost>(app, tray_cells(),
                                                                        program_window_actions()));
}

} // namespace zuvo::shell

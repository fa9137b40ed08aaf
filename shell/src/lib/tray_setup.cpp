#include "shell/src/lib/tray_setup.hpp"

#include "shell/src/lib/window_mode.hpp"
#include "shell/src/tray_menu/desktop_tray_host.hpp"
#include "shell/src/tray_menu/tray_controller.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zuvo::shell {

namespace {

TrayWindowActions program_window_actions() {
    return TrayWindowActions{
        // The handle has no visibility query yet: the tray's own record of it.
        .is_visible = [](const appshell::AppHandle&,
                         const appshell::WindowRef&) { return tray_cells().window_visible.get(); },
        .is_tray_mode = [] { return is_tray_mode(); },
        // The placement beside the taskbar arrives with the window behaviour.
        .position_window_near_tray = [](const appshell::AppHandle&, const appshell::WindowRef&) {},
        .quit =
            [](const appshell::AppHandle&) {
                // Only our own streams: flushing all of them would wait on a
                // thread blocked reading its input.
                std::fflush(stdout);
                std::fflush(stderr);
                std::_Exit(0);
            },
    };
}

} // namespace

void hand_app_to_tray(const appshell::AppHandle& app) {
    set_tray_app_handle(tray_cells(), std::make_shared<DesktopTrayHost>(app, tray_cells(),
                                                                        program_window_actions()));
}

} // namespace zuvo::shell

#include "shell/src/lib/program_setup.hpp"

#include "shell/src/lib/tray_setup.hpp"
#include "shell/src/vpn_client/vpn_client.hpp"

namespace zuvo::shell {

// The tray's hand-over, the placement beside the taskbar and the visible flag come
// with the window behaviour. Until then the window is centred.
SetupParts program_setup_parts() {
    return SetupParts{
        .prepare_bundle_manager = prepare_bundle_manager,
        .start_daemon_client = [](const appshell::AppHandle& app) { start_vpn_client(app); },
        .hand_app_to_tray = hand_app_to_tray,
        .is_tray_mode = [] { return true; },
        .position_window_near_tray =
            [](const appshell::AppHandle& app, const appshell::WindowRef& window) {
                (void)app.center_window(window);
            },
        .switch_to_active_bundle = switch_to_active_bundle,
        .set_window_visible = [](bool) {},
    };
}

} // namespace zuvo::shell

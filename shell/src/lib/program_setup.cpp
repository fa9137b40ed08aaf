/*
 * Collects the startup callbacks from the tray, window and VPN client code into one SetupParts
 * value.
 */
#include "shell/src/lib/program_setup.hpp"

#include "shell/src/lib/tray_setup.hpp"
#include "shell/src/lib/window_mode.hpp"
#include "shell/src/lib/window_placement.hpp"
#include "shell/src/tray_menu/tray_controller.hpp"
#include "shell/src/vpn_client/vpn_client.hpp"

namespace zuvo::shell {

// Functions whose signatures already fit are passed directly. Lambdas adapt the rest: they drop
// the return value of start_vpn_client, wrap is_tray_mode, and bind set_window_visible to
// tray_cells().
SetupParts program_setup_parts() {
    return SetupParts{
        .prepare_bundle_manager = prepare_bundle_manager,
        .start_daemon_client = [](const appshell::AppHandle& app) { start_vpn_client(app); },
        .hand_app_to_tray = hand_app_to_tray,
        .is_tray_mode = [] { return is_tray_mode(); },
        .position_window_near_tray = position_window_near_tray,
        .switch_to_active_bundle = switch_to_active_bundle,
        .set_window_visible = [](bool visible) { set_window_visible(tray_cells(), visible); },
    };
}

} // namespace zuvo::shell

/*
 * Runs the start-up steps in a fixed order. The three application-wide steps come first and always
 * run. The window steps run only when the main window exists, and the tray's visible flag is set
 * only after that window has been shown and focused.
 */
#include "shell/src/lib/setup.hpp"

#include "shell/src/ota/ota_setup.hpp"

namespace zuvo::shell {

void prepare_bundle_manager(const appshell::AppHandle& app) {
    (void)ota::init_ota_manager(app);
}

void switch_to_active_bundle(const appshell::AppHandle& app, const appshell::WindowRef& window) {
    ota::show_active_bundle_or_reset(app, window);
}

void setup_app(const appshell::AppHandle& app, const SetupParts& parts) {
    parts.prepare_bundle_manager(app);
    parts.start_daemon_client(app);
    parts.hand_app_to_tray(app);

    const auto window = app.get_main_window();
    if (!window) {
        return;
    }
    if (parts.is_tray_mode()) {
        parts.position_window_near_tray(app, *window);
    } else {
        (void)app.center_window(*window);
    }
    parts.switch_to_active_bundle(app, *window);
    (void)app.show_window(*window);
    (void)app.focus_window(*window);
    parts.set_window_visible(true);
}

} // namespace zuvo::shell

#include "shell/src/lib/setup.hpp"

namespace zuvo::shell {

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

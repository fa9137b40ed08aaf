#include "shell/src/lib/tray_setup.hpp"

namespace zuvo::shell {

// The tray's host over the desktop's tray protocol is built here once it exists.
void hand_app_to_tray(const appshell::AppHandle& app) {
    (void)app;
}

} // namespace zuvo::shell

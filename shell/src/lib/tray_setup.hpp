#pragma once

#include "appshell/core/app_handle.hpp"

namespace zuvo::shell {

// Start-up's hand-over of the application to the tray: the tray's host is built
// over the handle and stored for the tray commands.
void hand_app_to_tray(const appshell::AppHandle& app);

} // namespace zuvo::shell

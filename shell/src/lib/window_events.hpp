#pragma once

#include "appshell/core/app_handle.hpp"
#include "appshell/core/window_event.hpp"

namespace zuvo::shell {

// The program's handler of window events. A close request hides the window
// instead (the close goes ahead only when hiding fails), records it as not
// visible and tells the page "window-hidden". Gaining the focus in tray mode
// moves the window beside the taskbar. Everything else is ignored.
void handle_window_event(const appshell::AppHandle& app, const appshell::WindowRef& window,
                         appshell::WindowEvent& event);

// Another copy of the program was started: bring window "main" forward (placed
// beside the taskbar in tray mode, shown, un-minimised, focused). Failures are
// ignored; the visible flag is left as it is.
void handle_second_instance(const appshell::AppHandle& app);

} // namespace zuvo::shell

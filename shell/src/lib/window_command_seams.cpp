/*
 * Window commands for the page: setting the visible flag, reading the mode text, and changing it.
 * Changing the mode also moves the main window to match.
 */
#include "shell/src/lib/command_seams.hpp"
#include "shell/src/lib/json_writer.hpp"
#include "shell/src/lib/window_mode.hpp"
#include "shell/src/lib/window_placement.hpp"
#include "shell/src/tray_menu/tray_controller.hpp"

namespace zuvo::shell::seams {

CommandResult set_window_visible_cmd(bool visible) {
    set_window_visible(tray_cells(), visible);
    return json_null();
}

CommandResult get_window_mode() {
    // An empty stored text is reported as "tray", matching how is_tray_mode reads it.
    auto mode = window_mode().get();
    if (mode.empty()) {
        mode = "tray";
    }
    return Json{json_string(mode)};
}

CommandResult set_window_mode(const appshell::AppHandle& app, std::string mode) {
    // This is computed before the text is moved into the store, because mode is moved from
    // afterwards.
    const bool tray = mode == "tray";
    window_mode().set(std::move(mode));
    // An empty text counts as tray mode everywhere else, yet is centred here.
    if (const auto window = app.get_main_window()) {
        if (tray) {
            position_window_near_tray(app, *window);
        } else {
            (void)app.center_window(*window);
        }
    }
    return json_null();
}

} // namespace zuvo::shell::seams

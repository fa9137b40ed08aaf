#pragma once

// The command bodies that the tray and window parts of the program provide.
// The dispatcher reads their arguments and calls these; each answers
// "Command {} is not available yet" until its part is built in.

#include "appshell/core/app_handle.hpp"
#include "shell/src/lib/command_result.hpp"

#include <optional>
#include <string>

namespace zuvo::shell::seams {

// The nine per-language tray texts, in their fixed order.
struct TrayTextArguments {
    std::string open;
    std::string minimize;
    std::string connect;
    std::string disconnect;
    std::string disconnect_from;
    std::string connect_with;
    std::string speedtest;
    std::string settings;
    std::string quit;
};

// Tray and window: inline, on the main thread.
CommandResult set_tray_connection_state(std::string state, std::optional<std::string> tooltip,
                                        std::optional<std::string> server);
// `texts.minimize` is the `open` text: the command has no `minimize` argument.
CommandResult set_tray_menu_texts(TrayTextArguments texts);
CommandResult register_tray_translations(std::string lang, TrayTextArguments texts);
CommandResult set_tray_language(std::string lang);
CommandResult set_window_visible_cmd(bool visible);
CommandResult get_window_mode();
CommandResult set_window_mode(const appshell::AppHandle& app, std::string mode);

} // namespace zuvo::shell::seams

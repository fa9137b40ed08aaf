#pragma once

#include "appshell/core/app_handle.hpp"
#include "shell/src/tray_menu/tray_controller.hpp"

#include <functional>
#include <string_view>

namespace zuvo::shell {

// What the user did to the icon itself, by kind and mouse button.
enum class TrayIconEventKind { click, double_click, enter, move, leave };
enum class TrayMouseButton { left, right, middle };
struct TrayIconEvent {
    TrayIconEventKind kind = TrayIconEventKind::click;
    TrayMouseButton button = TrayMouseButton::left;
};

// The window and process operations the tray's clicks need beyond the handle.
struct TrayWindowActions {
    // Whether the window is shown; a failed query counts as hidden.
    std::function<bool(const appshell::AppHandle&, const appshell::WindowRef&)> is_visible;
    std::function<bool()> is_tray_mode;
    std::function<void(const appshell::AppHandle&, const appshell::WindowRef&)>
        position_window_near_tray;
    // Ends the program with exit code 0.
    std::function<void(const appshell::AppHandle&)> quit;
};

// A click on the menu item with this id.
void handle_tray_menu_event(TrayCells& cells, const appshell::AppHandle& app,
                            const TrayWindowActions& actions, std::string_view id);
// Shows and focuses window "main", then tells the page to go to the route.
void show_window_and_navigate(const appshell::AppHandle& app, std::string_view route);
// A left double-click toggles the window as the "open" item does; nothing else
// on the icon does anything.
void handle_tray_icon_event(TrayCells& cells, const appshell::AppHandle& app,
                            const TrayWindowActions& actions, TrayIconEvent event);

} // namespace zuvo::shell

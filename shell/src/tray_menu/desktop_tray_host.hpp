#pragma once

#include "appshell/core/app_handle.hpp"
#include "shell/src/tray_menu/tray_controller.hpp"
#include "shell/src/tray_menu/tray_events.hpp"
#include "shell/src/tray_menu/tray_host.hpp"

namespace zuvo::shell {

// The tray's host on this desktop: the tray icon and menu over the desktop's
// status-notifier protocol, the window icon through the application handle. Menu
// clicks and icon actions go to the tray's handlers with `cells`.
class DesktopTrayHost : public TrayHost {
  public:
    DesktopTrayHost(appshell::AppHandle app, TrayCells& cells, TrayWindowActions actions);

    std::optional<BuiltTray> create_tray(const TrayIconSpec& spec) override;
    bool set_main_window_icon(const RgbaImage& image) override;

  private:
    appshell::AppHandle app_;
    TrayCells& cells_;
    TrayWindowActions actions_;
};

// The protocol has a primary and a secondary action but no double-click: the
// primary one (a left click) stands for the left double-click, the secondary one
// for a middle click.
TrayIconEvent icon_event_of(bool primary_action);

} // namespace zuvo::shell

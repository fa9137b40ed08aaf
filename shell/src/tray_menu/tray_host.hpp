#pragma once

#include "shell/src/tray_menu/rgba_image.hpp"
#include "shell/src/tray_menu/tray_texts.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::shell {

// What the tray needs of the platform's tray facility and of the application
// handle. Every operation reports failure as false or none; the tray ignores it.
class TrayMenuItem {
  public:
    virtual ~TrayMenuItem() = default;
    virtual bool set_text(std::string_view text) = 0;
};

class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    virtual bool set_icon(const RgbaImage& image) = 0;
    virtual bool set_tooltip(std::string_view text) = 0;
};

// The five text items, in menu order; separators are not kept.
struct TrayMenuItems {
    std::shared_ptr<TrayMenuItem> open;
    std::shared_ptr<TrayMenuItem> connect;
    std::shared_ptr<TrayMenuItem> speedtest;
    std::shared_ptr<TrayMenuItem> settings;
    std::shared_ptr<TrayMenuItem> quit;
};

struct TrayIconSpec {
    std::string id;
    RgbaImage icon;
    std::string tooltip;
    std::vector<TrayMenuEntry> menu;
};

struct BuiltTray {
    std::shared_ptr<TrayIcon> icon;
    TrayMenuItems items;
};

class TrayHost {
  public:
    virtual ~TrayHost() = default;
    // Creates the menu and the tray icon, wiring clicks on either to the tray's
    // event handlers. None when any step failed; nothing is then left behind.
    virtual std::optional<BuiltTray> create_tray(const TrayIconSpec& spec) = 0;
    // Sets the icon of window "main"; false when there is no such window.
    virtual bool set_main_window_icon(const RgbaImage& image) = 0;
};

} // namespace zuvo::shell

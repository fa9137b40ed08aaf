#pragma once

#include "shell/src/tray_menu/tray_state.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::shell {

// One language's menu texts, as the page registers them.
struct TrayTexts {
    std::string open;
    std::string minimize;
    std::string connect;
    std::string disconnect;
    std::string disconnectFrom;
    std::string connectWith;
    std::string speedtest;
    std::string settings;
    std::string quit;

    bool operator==(const TrayTexts&) const = default;
};

inline constexpr std::string_view tray_icon_id = "zuvo-tray";
inline constexpr std::string_view default_tooltip = "ZUVO";

// The "open" item: minimize while the window is shown, else open.
std::string open_item_text(const TrayTexts& texts, bool window_visible);

// The "connect" item, by state and the server the page reported.
std::string connect_item_text(const TrayTexts& texts, TrayState state,
                              const std::optional<std::string>& server);

// The tooltip a state report sets: its own text, or the default one.
std::string tooltip_text(const std::optional<std::string>& tooltip);

// One row of the tray menu; separators have neither id nor text.
struct TrayMenuEntry {
    bool separator = false;
    std::string id;
    std::string text;

    bool operator==(const TrayMenuEntry&) const = default;
};

// The menu from top to bottom: open, separator, connect, speedtest, settings,
// separator, quit.
std::vector<TrayMenuEntry> tray_menu_entries(const TrayTexts& texts, bool window_visible,
                                             TrayState state,
                                             const std::optional<std::string>& server);

} // namespace zuvo::shell

#pragma once

#include "shell/src/tray_menu/locked_value.hpp"
#include "shell/src/tray_menu/tray_host.hpp"
#include "shell/src/tray_menu/tray_state.hpp"
#include "shell/src/tray_menu/tray_texts.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zuvo::shell {

// The tray's process-wide state, one lock per value. The only nesting is
// tray_app_handle first (held through build_or_refresh_tray), then one other.
struct TrayCells {
    LockedValue<std::shared_ptr<TrayHost>> tray_app_handle;
    LockedValue<std::string> tray_language;
    LockedValue<std::map<std::string, TrayTexts, std::less<>>> tray_translations;
    LockedValue<TrayState> tray_connection_state{TrayState::Disconnected};
    LockedValue<std::optional<std::string>> tray_server;
    LockedValue<bool> window_visible{false};
    LockedValue<std::shared_ptr<TrayIcon>> tray_icon;
    LockedValue<std::optional<TrayMenuItems>> tray_menu_items;
};

// The one instance of the running program.
TrayCells& tray_cells();

// Start-up stores the host built over the application handle.
void set_tray_app_handle(TrayCells& cells, std::shared_ptr<TrayHost> host);

void register_tray_texts(TrayCells& cells, std::string language, TrayTexts texts);
void build_or_refresh_tray(TrayCells& cells);
void update_tray_menu_texts(TrayCells& cells);
void set_window_visible(TrayCells& cells, bool visible);

// The bodies of the tray commands; all of them ignore facility failures.
void register_tray_translations(TrayCells& cells, std::string lang, TrayTexts texts);
// Registers under "current" with `open` also as `minimize` (texts.minimize is
// not read), selects "current" when no language is selected, then refreshes.
void set_tray_menu_texts(TrayCells& cells, TrayTexts texts);
void set_tray_language(TrayCells& cells, std::string lang);
void set_tray_connection_state(TrayCells& cells, std::string_view state,
                               std::optional<std::string> tooltip,
                               std::optional<std::string> server);

} // namespace zuvo::shell

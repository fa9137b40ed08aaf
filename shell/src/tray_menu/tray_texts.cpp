/*
 * Builds the tray's visible strings from one language's texts: item labels picked by window
 * visibility and tunnel state, the tooltip, and the full menu in display order.
 */
#include "shell/src/tray_menu/tray_texts.hpp"

namespace zuvo::shell {

std::string open_item_text(const TrayTexts& texts, bool window_visible) {
    return window_visible ? texts.minimize : texts.open;
}

std::string connect_item_text(const TrayTexts& texts, TrayState state,
                              const std::optional<std::string>& server) {
    // Only Connected offers the disconnect wording; Busy, Error and Disconnected all show the
    // connect texts.
    const bool connected = state == TrayState::Connected;
    if (!server) {
        return connected ? texts.disconnect : texts.connect;
    }
    // The joining space is added here: connectWith "Connect with" and server "srv-1" give "Connect
    // with srv-1".
    return (connected ? texts.disconnectFrom : texts.connectWith) + " " + *server;
}

std::string tooltip_text(const std::optional<std::string>& tooltip) {
    return tooltip ? *tooltip : std::string(default_tooltip);
}

std::vector<TrayMenuEntry> tray_menu_entries(const TrayTexts& texts, bool window_visible,
                                             TrayState state,
                                             const std::optional<std::string>& server) {
    // Separator rows carry empty id and text, so they can never match an item id.
    return {
        {false, "open", open_item_text(texts, window_visible)},
        {true, "", ""},
        {false, "connect", connect_item_text(texts, state, server)},
        {false, "speedtest", texts.speedtest},
        {false, "settings", texts.settings},
        {true, "", ""},
        {false, "quit", texts.quit},
    };
}

} // namespace zuvo::shell

#pragma once

// What the page has told the tray, read as a desktop panel reads it: the tunnel state
// it reported (the icon's colour and the tooltip) and the connect item's text.
#include "shell/src/tray_menu/tray_state.hpp"
#include "tools/tray-host/test_tray_host.hpp"

#include <optional>
#include <string>

namespace zuvo::road {

// The tray menu's rows: open, separator, connect, speed test, settings, separator, quit.
enum class TrayRow : std::size_t { open = 0, connect = 2, speedtest = 3, settings = 4, quit = 6 };

struct PageReport {
    // The state whose icon the tray shows, when it is one of the program's.
    std::optional<shell::TrayState> icon;
    std::string tooltip;
    std::string connect_label;

    // "connected", "connecting", "disconnecting", "disconnected" or "error" when the
    // icon and the tooltip agree on it; "unsettled" before the page's first report and
    // while the tray takes in a new one.
    std::string state() const;
};

PageReport read_page_report(const tools::TestTrayHost& host, const tools::TrayItemRef& item);

// Clicks a row of the tray's menu; false when the menu is not all there.
bool click_tray(const tools::TestTrayHost& host, const tools::TrayItemRef& item, TrayRow row);

// Clicks the quit row until it is taken. The client may end before its answer to
// the click goes out: a click after which the menu has left the bus has reached it.
bool quit_through_tray(const tools::TestTrayHost& host, const tools::TrayItemRef& item);

// Why the tray's menu cannot be clicked now, for a failure's message.
std::string tray_menu_problem(const tools::TestTrayHost& host, const tools::TrayItemRef& item);

} // namespace zuvo::road

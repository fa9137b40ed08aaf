/*
 * Reads the tray item through the test tray host the way a desktop panel does. It matches the icon
 * against the program's own state images, and it takes the tooltip title and the connect row's
 * label. state() names a state only when the tooltip's first line and the icon agree on an entry
 * of the table. Clicks go by row index, and only while the menu has exactly its seven rows.
 */
#include "shell/src/main/tests/road/page_report.hpp"

#include "appshell/tray/icon_pixmap.hpp"
#include "shell/src/main/tests/road/patience.hpp"
#include "shell/src/tray_menu/state_icons.hpp"

#include <array>
#include <utility>

namespace zuvo::road {

namespace {

using shell::TrayState;

// The TrayRow indices are only valid when the menu has exactly this many rows. A menu caught
// mid-replacement is refused rather than clicked at a wrong row.
constexpr std::size_t menu_rows = 7;

// The tooltip's first line for each state the page reports, in English (the tray's
// texts), and the icon it goes with; Disconnected and Error share one image.
struct Shown {
    std::string_view head;
    TrayState icon;
    std::string_view state;
};
// Busy serves both connecting and disconnecting, and Disconnected serves both disconnected and
// error. Only the tooltip's first line tells these pairs apart.
constexpr std::array<Shown, 5> shown_states{{
    {"ZUVO - Connected", TrayState::Connected, "connected"},
    {"ZUVO - Connecting...", TrayState::Busy, "connecting"},
    {"ZUVO - Disconnecting...", TrayState::Busy, "disconnecting"},
    {"ZUVO - Not connected", TrayState::Disconnected, "disconnected"},
    {"ZUVO - Connection error", TrayState::Disconnected, "error"},
}};

std::optional<TrayState> icon_state(const tools::TestTrayHost& host,
                                    const tools::TrayItemRef& item) {
    const auto pixmaps = host.icon_pixmap(item);
    // Anything but a single pixmap leaves the icon unknown.
    if (!pixmaps || pixmaps->size() != 1) {
        return std::nullopt;
    }
    for (const auto state : {TrayState::Connected, TrayState::Busy, TrayState::Disconnected}) {
        const auto image = shell::tray_state_icon(state);
        // The program's image is converted to ARGB in the same way as the shown pixmap, so that
        // the pixel bytes can be compared directly.
        if ((*pixmaps)[0].argb ==
            appshell::argb32_from_rgba({image.width, image.height, image.pixels})) {
            return state;
        }
    }
    return std::nullopt;
}

} // namespace

std::string PageReport::state() const {
    const auto head = std::string_view(tooltip).substr(0, tooltip.find('\n'));
    for (const auto& shown : shown_states) {
        if (head == shown.head && icon == shown.icon) {
            return std::string(shown.state);
        }
    }
    // For example, the tray's first tooltip "ZUVO", or a new tooltip shown with the old icon.
    return "unsettled";
}

PageReport read_page_report(const tools::TestTrayHost& host, const tools::TrayItemRef& item) {
    PageReport report;
    report.icon = icon_state(host, item);
    if (const auto tooltip = host.tooltip(item)) {
        report.tooltip = tooltip->title;
    }
    // With any other row count, connect_label stays empty.
    if (const auto menu = host.menu_layout(item); menu && menu->children.size() == menu_rows) {
        report.connect_label =
            tools::shown_label(menu->children[std::to_underlying(TrayRow::connect)].label);
    }
    return report;
}

bool click_tray(const tools::TestTrayHost& host, const tools::TrayItemRef& item, TrayRow row) {
    const auto menu = host.menu_layout(item);
    // The size check comes first, so the row is only indexed in a full menu. A click counts as
    // taken when the host returns a value.
    return menu && menu->children.size() == menu_rows &&
           host.click(item, menu->children[std::to_underlying(row)].id).has_value();
}

bool quit_through_tray(const tools::TestTrayHost& host, const tools::TrayItemRef& item) {
    // A menu that can no longer be read counts as success, because the client may exit before
    // answering the click.
    return eventually(
        [&] { return click_tray(host, item, TrayRow::quit) || !host.menu_layout(item); });
}

std::string tray_menu_problem(const tools::TestTrayHost& host, const tools::TrayItemRef& item) {
    const auto menu = host.menu_layout(item);
    if (!menu) {
        return "the menu cannot be read: " + menu.error();
    }
    return "the menu has " + std::to_string(menu->children.size()) + " rows; " +
           std::to_string(host.items().size()) + " tray items are registered";
}

} // namespace zuvo::road

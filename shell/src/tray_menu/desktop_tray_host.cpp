/*
 * Builds the desktop tray from a TrayIconSpec by copying the id, title, icon, tooltip and menu
 * entries into tray options. It wires the tray's menu and icon callbacks to the shared tray
 * handlers. It wraps the created tray in one icon object and five menu-item objects. These objects
 * share ownership of the tray and pass calls on to it. Setting the window icon goes through the
 * application handle instead of the tray.
 */
#include "shell/src/tray_menu/desktop_tray_host.hpp"

#include "appshell/tray/tray.hpp"

#include <memory>
#include <string>

namespace zuvo::shell {

namespace {

appshell::Image to_image(const RgbaImage& image) {
    // The pixels are copied from the const source; width and height pass through as they are.
    return {image.width, image.height, image.pixels};
}

class DesktopTrayIcon : public TrayIcon {
  public:
    explicit DesktopTrayIcon(std::shared_ptr<appshell::Tray> tray) : tray_(std::move(tray)) {}
    // Reports true whatever the tray does; only set_text passes a result from the tray back.
    bool set_icon(const RgbaImage& image) override {
        tray_->set_icon(to_image(image));
        return true;
    }
    bool set_tooltip(std::string_view text) override {
        tray_->set_tooltip(std::string(text));
        return true;
    }

  private:
    std::shared_ptr<appshell::Tray> tray_;
};

class DesktopMenuItem : public TrayMenuItem {
  public:
    DesktopMenuItem(std::shared_ptr<appshell::Tray> tray, std::string id)
        : tray_(std::move(tray)), id_(std::move(id)) {}
    bool set_text(std::string_view text) override {
        // Passes on the tray's own answer for this item's id.
        return tray_->set_item_text(id_, std::string(text));
    }

  private:
    std::shared_ptr<appshell::Tray> tray_;
    std::string id_;
};

// The product's name as the window's title gives it; the icon's id without a window.
std::string tray_title(const appshell::AppHandle& app, const std::string& id) {
    // Falls back to the id when there is no main window, no state for it, or an empty title.
    const auto window = app.get_main_window();
    if (!window) {
        return id;
    }
    const auto state = app.window_state(*window);
    return state && !state->title.empty() ? state->title : id;
}

} // namespace

// primary true gives a left double-click; false gives a middle click.
TrayIconEvent icon_event_of(bool primary_action) {
    if (primary_action) {
        return {TrayIconEventKind::double_click, TrayMouseButton::left};
    }
    return {TrayIconEventKind::click, TrayMouseButton::middle};
}

DesktopTrayHost::DesktopTrayHost(appshell::AppHandle app, TrayCells& cells,
                                 TrayWindowActions actions)
    : app_(std::move(app)), cells_(cells), actions_(std::move(actions)) {}

std::optional<BuiltTray> DesktopTrayHost::create_tray(const TrayIconSpec& spec) {
    // The menu list starts empty and is filled from spec.menu in order.
    appshell::TrayOptions options{
        spec.id, tray_title(app_, spec.id), to_image(spec.icon), spec.tooltip, {}};
    for (const TrayMenuEntry& entry : spec.menu) {
        options.menu.push_back({entry.separator, entry.id, entry.text});
    }
    // The handlers hold copies of the handle and the actions but only a reference to cells, so
    // cells must outlive the tray.
    appshell::TrayHandlers handlers{
        [app = app_, &cells = cells_, actions = actions_](std::string_view id) {
            handle_tray_menu_event(cells, app, actions, id);
        },
        [app = app_, &cells = cells_, actions = actions_](appshell::TrayIconAction action) {
            handle_tray_icon_event(cells, app, actions,
                                   icon_event_of(action == appshell::TrayIconAction::primary));
        }};
    auto tray = appshell::Tray::create(std::move(options), std::move(handlers));
    // A tray that could not be created yields no BuiltTray at all.
    if (!tray) {
        return std::nullopt;
    }
    // The five item ids are fixed here, whatever spec.menu contains; each item shares ownership of
    // the tray.
    auto item = [&](const char* id) { return std::make_shared<DesktopMenuItem>(*tray, id); };
    return BuiltTray{
        std::make_shared<DesktopTrayIcon>(*tray),
        {item("open"), item("connect"), item("speedtest"), item("settings"), item("quit")}};
}

// Answers false when there is no main window; otherwise it answers whether setting the icon
// succeeded.
bool DesktopTrayHost::set_main_window_icon(const RgbaImage& image) {
    const auto window = app_.get_main_window();
    if (!window) {
        return false;
    }
    return app_.set_window_icon(*window, to_image(image)).has_value();
}

} // namespace zuvo::shell

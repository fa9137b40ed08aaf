#pragma once

#include "appshell/core/window_types.hpp"
#include "appshell/tray/menu_layout.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace appshell {

struct TrayOptions {
    std::string id;
    // The name a desktop that lists its icons by name shows for this one.
    std::string title;
    Image icon;
    std::string tooltip;
    std::vector<TrayMenuRow> menu;
};

// What the desktop reports about the icon itself. Its protocol knows a primary and
// a secondary action, no clicks by button and no double-clicks.
enum class TrayIconAction { primary, secondary };

struct TrayHandlers {
    std::function<void(std::string_view item_id)> menu_clicked;
    std::function<void(TrayIconAction)> icon_action;
};

// A tray icon with its menu over the desktop's status-notifier protocol. Created
// and changed on the main thread (other threads have their changes queued there);
// the handlers are called there. The icon goes away with the object.
class Tray {
  public:
    static std::expected<std::shared_ptr<Tray>, std::string> create(TrayOptions options,
                                                                    TrayHandlers handlers);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    void set_icon(Image icon);
    void set_tooltip(std::string tooltip);
    // False when the menu has no item with this id.
    bool set_item_text(std::string_view item_id, std::string text);

    struct Parts;

  private:
    explicit Tray(std::shared_ptr<Parts> parts);
    std::shared_ptr<Parts> parts_;
};

} // namespace appshell

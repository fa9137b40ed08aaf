#pragma once

#include "appshell/core/window_types.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace appshell {

// The tray icon on the session bus: an item of the desktop's status-notifier
// protocol under a bus name of its own, registered with the desktop's watcher once
// its menu at `menu_path` answers, and again whenever a watcher appears later.
// Main thread only; the handlers run there.
class StatusNotifierItem {
  public:
    struct Properties {
        std::string id;
        std::string title;
        std::string tooltip;
        Image icon;
        std::string menu_path;
    };
    struct Handlers {
        // The primary action (a left click on most desktops).
        std::function<void()> activate;
        // The secondary action (a middle click on most desktops).
        std::function<void()> secondary_activate;
    };

    static std::expected<std::unique_ptr<StatusNotifierItem>, std::string>
    create(Properties properties, Handlers handlers);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    const std::string& bus_name() const;
    void set_icon(Image icon);
    void set_tooltip(std::string tooltip);

    struct State;

  private:
    explicit StatusNotifierItem(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

inline constexpr const char* status_notifier_item_path = "/StatusNotifierItem";

} // namespace appshell

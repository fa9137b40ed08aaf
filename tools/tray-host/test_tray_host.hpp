#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::tools {

// A status-notifier item as a watcher knows it: where it lives on the bus.
struct TrayItemRef {
    std::string bus_name;
    std::string object_path;
    bool operator==(const TrayItemRef&) const = default;
};

// One icon image as the item sends it: ARGB32, network byte order.
struct TrayPixmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> argb;
};

struct TrayToolTip {
    std::string icon_name;
    std::string title;
    std::string description;
};

// One node of a menu layout as the menu protocol reports it.
struct TrayMenuNode {
    std::int32_t id = 0;
    std::string type;  // "" for a standard item, "separator"
    std::string label; // as sent, access-key marks included
    bool enabled = true;
    bool visible = true;
    std::vector<TrayMenuNode> children;
};

// The label as a desktop shows it: "__" is one "_", a single "_" marks an access key.
std::string shown_label(std::string_view label);

// A watcher and host of the desktop's status-notifier protocol for tests: owns
// the watcher's name on the session bus, records the items that register, and
// reads their properties and menus and clicks them, as a desktop panel would.
class TestTrayHost {
  public:
    // Fails when the session bus cannot be reached or the watcher's name is taken.
    static std::expected<std::unique_ptr<TestTrayHost>, std::string> start();
    ~TestTrayHost();
    TestTrayHost(const TestTrayHost&) = delete;
    TestTrayHost& operator=(const TestTrayHost&) = delete;

    // The items registered now, in registration order; gone ones are dropped.
    std::vector<TrayItemRef> items() const;
    // Waits until at least one item is registered; the first of them.
    std::optional<TrayItemRef> wait_for_item(std::chrono::milliseconds timeout) const;
    // How many registrations arrived in total, repeated ones included.
    std::size_t registrations() const;

    std::expected<std::string, std::string> string_property(const TrayItemRef& item,
                                                            std::string_view name) const;
    std::expected<std::vector<TrayPixmap>, std::string> icon_pixmap(const TrayItemRef& item) const;
    std::expected<TrayToolTip, std::string> tooltip(const TrayItemRef& item) const;
    // The root of the item's menu with all its children.
    std::expected<TrayMenuNode, std::string> menu_layout(const TrayItemRef& item) const;
    // Sends the menu's "clicked" event for the item with this menu id.
    std::expected<void, std::string> click(const TrayItemRef& item, std::int32_t menu_id) const;
    // The icon's primary and secondary actions, as a left and a middle click send them.
    std::expected<void, std::string> activate(const TrayItemRef& item) const;
    std::expected<void, std::string> secondary_activate(const TrayItemRef& item) const;

    struct State;

  private:
    explicit TestTrayHost(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Polls until the check holds or the time is up; whether it held.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds timeout);

} // namespace zuvo::tools

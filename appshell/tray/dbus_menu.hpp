#pragma once

#include "appshell/tray/menu_layout.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace appshell {

// A flat menu published on the session bus over the desktop's menu protocol.
// Main thread only; clicks arrive there with the id of the item.
class DbusMenu {
  public:
    using ClickHandler = std::function<void(std::string_view id)>;

    static std::expected<std::unique_ptr<DbusMenu>, std::string>
    create(std::string object_path, std::span<const TrayMenuRow> rows, ClickHandler on_click);
    ~DbusMenu();
    DbusMenu(const DbusMenu&) = delete;
    DbusMenu& operator=(const DbusMenu&) = delete;

    const std::string& object_path() const { return object_path_; }
    // False when no item has this id.
    bool set_text(std::string_view id, std::string_view text);

  private:
    struct Parts;
    DbusMenu(std::string object_path, std::unique_ptr<Parts> parts);

    std::string object_path_;
    std::unique_ptr<Parts> parts_;
};

} // namespace appshell

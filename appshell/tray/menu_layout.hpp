#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace appshell {

// One row of a tray menu as the program describes it; separators have no id.
struct TrayMenuRow {
    bool separator = false;
    std::string id;
    std::string text;
};

// A row as the menu protocol publishes it: numbered from 1 in menu order (0 is
// the protocol's root), the text as a protocol label.
struct PublishedMenuRow {
    std::int32_t menu_id = 0;
    bool separator = false;
    std::string id;
    std::string label;
};

std::vector<PublishedMenuRow> publish_menu_rows(std::span<const TrayMenuRow> rows);

// Menu labels treat "_" as the mark of an access key; doubling it shows the text
// exactly as given.
std::string menu_label(std::string_view text);

} // namespace appshell

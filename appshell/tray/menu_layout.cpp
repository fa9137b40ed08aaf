/*
 * Turns the program's tray rows into protocol rows, numbered 1, 2, 3 in order, with id and label
 * blanked for separators. It also escapes underscores in labels.
 */
#include "appshell/tray/menu_layout.hpp"

namespace appshell {

std::vector<PublishedMenuRow> publish_menu_rows(std::span<const TrayMenuRow> rows) {
    std::vector<PublishedMenuRow> published;
    published.reserve(rows.size());
    std::int32_t next_id = 1;
    for (const TrayMenuRow& row : rows) {
        published.push_back({next_id++, row.separator, row.separator ? std::string() : row.id,
                             row.separator ? std::string() : menu_label(row.text)});
    }
    return published;
}

// Each underscore is doubled, so "save_as" becomes "save__as".
std::string menu_label(std::string_view text) {
    std::string label;
    label.reserve(text.size());
    for (const char c : text) {
        if (c == '_') {
            label += '_';
        }
        label += c;
    }
    return label;
}

} // namespace appshell

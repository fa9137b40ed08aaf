#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zuvo::shell::config {

// One compiled-in file: its key ("/" + path in the export) and its Brotli stream.
struct EmbeddedEntry {
    std::string_view key;
    std::string_view data;
};

// The script hash sources an HTML page adds beyond the global ones.
struct PageSources {
    std::string_view page;
    std::span<const std::string_view> sources;
};

// The table the build step generates from the exported user interface: entries
// sorted by key, the hash sources of every script file, and the per-page map.
struct EmbeddedTable {
    std::span<const EmbeddedEntry> entries;
    std::span<const std::string_view> script_sources;
    std::span<const PageSources> pages;
};

struct EmbeddedIcon {
    std::uint32_t width;
    std::uint32_t height;
    std::string_view rgba;
};

// Generated.
const EmbeddedTable& embedded_table();
EmbeddedIcon default_icon_pixels();

} // namespace zuvo::shell::config

/*
 * Looks up a MIME type by extension in a compile-time table ordered by extension, and takes the
 * extension out of the last segment of a path.
 */
#include "shell/src/ota/mime_table.hpp"

#include "common/util/ascii_case.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace zuvo::ota {

namespace {

struct MimeRow {
    std::string_view extension;
    std::string_view type;
};

constexpr MimeRow mime_rows[] = {
#include "shell/src/ota/mime_table_rows.inc"
};

constexpr bool rows_sorted() {
    return std::ranges::is_sorted(mime_rows, {}, &MimeRow::extension);
}
// The lower_bound search below depends on this order. A row added out of order fails the build
// instead of quietly missing lookups.
static_assert(rows_sorted(), "the extension table must stay sorted for bisection");

} // namespace

std::string_view mime_type_for_extension(std::string_view extension) {
    // The search compares against the lowered text. An empty extension is still rejected by the
    // check below, whatever the table holds.
    const std::string lower = ascii_lower(extension);
    const auto found =
        std::ranges::lower_bound(mime_rows, std::string_view(lower), {}, &MimeRow::extension);
    if (lower.empty() || found == std::end(mime_rows) || found->extension != lower) {
        return "application/octet-stream";
    }
    return found->type;
}

std::string_view path_extension(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = segment.rfind('.');
    // With dot == 0, a name such as ".env" has no extension. "a.tar.gz" gives "gz", "name." gives
    // empty, and "dir.x/file" gives none because only the last segment is searched.
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return segment.substr(dot + 1);
}

} // namespace zuvo::ota

#pragma once

#include <string_view>

namespace zuvo::ota {

// The MIME type sent for a file extension (without the dot), ignoring ASCII case;
// "application/octet-stream" for an extension missing from the table.
std::string_view mime_type_for_extension(std::string_view extension);

// The extension of a "/"-separated path: what follows the last "." of its last
// segment. None (empty) when the segment has no dot, only a leading dot, or ends in a
// dot.
std::string_view path_extension(std::string_view path);

} // namespace zuvo::ota

/*
 * Checks that the path is valid UTF-8, then keeps a path that already starts with PIPE_PREFIX as
 * it is, or strips its separators and puts the prefix in front.
 */
#include "zuvo-transport/src/platform/pipe_name.hpp"

#include "zuvo-transport/src/client/utf8.hpp"

#include <algorithm>

namespace zuvo::transport {

std::expected<std::string, TransportError> pipe_name_for(std::string_view path) {
    if (!is_valid_utf8(path)) {
        return std::unexpected(TransportError{TransportError::Io{"Invalid path"}});
    }
    if (path.starts_with(PIPE_PREFIX)) {
        return std::string(path);
    }
    std::string name(PIPE_PREFIX);
    // Separators are dropped rather than replaced, so "a/b" becomes \\.\pipe\ab.
    std::copy_if(path.begin(), path.end(), std::back_inserter(name),
                 [](char c) { return c != '/' && c != '\\'; });
    return name;
}

} // namespace zuvo::transport

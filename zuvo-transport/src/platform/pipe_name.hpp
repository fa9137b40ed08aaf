#pragma once

#include "zuvo-transport/src/client/errors.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace zuvo::transport {

// The prefix of every pipe name, nine characters: \\.\pipe\ .
inline constexpr std::string_view PIPE_PREFIX = "\\\\.\\pipe\\";

// The pipe name for a path: a path that begins with PIPE_PREFIX (byte for
// byte) is kept; any other loses every "/" and "\" and is put behind the
// prefix. A path that is not valid UTF-8 fails with `TransportError::Io`
// "Invalid path".
std::expected<std::string, TransportError> pipe_name_for(std::string_view path);

} // namespace zuvo::transport

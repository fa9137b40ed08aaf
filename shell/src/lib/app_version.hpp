#pragma once

#include "shell/config/context.hpp"

#include <string_view>

namespace zuvo::shell {

// The application's package version, as the compiled-in configuration states it.
inline constexpr std::string_view APP_VERSION = config::package_version;

} // namespace zuvo::shell

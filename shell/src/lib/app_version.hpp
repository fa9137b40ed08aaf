#pragma once

#include <string_view>

namespace zuvo::shell {

// The application's package version, as the compiled-in configuration states it.
inline constexpr std::string_view APP_VERSION = "0.9.0";

} // namespace zuvo::shell

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zuvo::shell {

// The daemon's version text when it ranks below the application's version by
// semantic-version precedence (build metadata breaking a tie); none when the
// texts are equal, when it ranks the same or higher, or when either does not
// parse.
std::optional<std::string> daemon_version_needing_update(std::string_view daemon_version,
                                                         std::string_view app_version);

} // namespace zuvo::shell

/*
 * Parses both version texts and compares them by the semver ordering to decide whether the daemon
 * needs an update.
 */
#include "shell/src/vpn_commands/version_rule.hpp"

#include "common/util/semver.hpp"

namespace zuvo::shell {

std::optional<std::string> daemon_version_needing_update(std::string_view daemon_version,
                                                         std::string_view app_version) {
    // Equal texts return before any parsing, so even two identical unparsable texts answer none.
    if (daemon_version == app_version) {
        return std::nullopt;
    }
    const auto daemon = parse_semver(daemon_version);
    const auto app = parse_semver(app_version);
    if (!daemon || !app) {
        return std::nullopt;
    }
    if (*daemon < *app) {
        return std::string(daemon_version);
    }
    return std::nullopt;
}

} // namespace zuvo::shell

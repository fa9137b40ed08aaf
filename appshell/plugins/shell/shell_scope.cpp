/*
 * Decides whether a program request is admitted: an entry matches on exact name, the same sidecar
 * flag and one admitting slot per argument, and the request passes only when some allow entry
 * matches and no deny entry does.
 */
#include "appshell/plugins/shell/shell_scope.hpp"

#include <algorithm>

namespace appshell {
namespace {

// Any regex metacharacter rejects the whole validator; otherwise alternatives are split at "|" and
// compared whole, e.g. "--daemon|--install" tries "--daemon", then "--install". An empty
// alternative, as from a trailing "|", admits "".
bool validator_admits(std::string_view validator, std::string_view arg) {
    if (validator.find_first_of(".^$*+?()[]{}\\") != std::string_view::npos) {
        return false;
    }
    for (;;) {
        std::size_t bar = validator.find('|');
        if (validator.substr(0, bar) == arg) {
            return true;
        }
        if (bar == std::string_view::npos) {
            return false;
        }
        validator.remove_prefix(bar + 1);
    }
}

bool slot_admits(const ShellArg& slot, std::string_view arg) {
    if (const auto* fixed = std::get_if<std::string>(&slot)) {
        return *fixed == arg;
    }
    return validator_admits(std::get<ArgValidator>(slot).validator, arg);
}

bool matches(const ShellProgram& entry, std::string_view program, bool sidecar,
             const std::vector<std::string>& args) {
    return entry.name == program && entry.sidecar == sidecar &&
           std::ranges::equal(entry.args, args, [](const ShellArg& slot, const std::string& arg) {
               return slot_admits(slot, arg);
           });
}

} // namespace

bool admits(const ShellScope& scope, std::string_view program, bool sidecar,
            const std::vector<std::string>& args) {
    auto match = [&](const ShellProgram& entry) { return matches(entry, program, sidecar, args); };
    return std::ranges::any_of(scope.allow, match) && !std::ranges::any_of(scope.deny, match);
}

} // namespace appshell

#include "shell/src/lib/command_seams.hpp"

#include <fmt/format.h>
#include <string_view>

namespace zuvo::shell::seams {

namespace {

CommandResult not_available(std::string_view command) {
    return std::unexpected(fmt::format("Command {} is not available yet", command));
}

} // namespace

CommandResult set_window_visible_cmd(bool) {
    return not_available("set_window_visible_cmd");
}

CommandResult get_window_mode() {
    return not_available("get_window_mode");
}

CommandResult set_window_mode(const appshell::AppHandle&, std::string) {
    return not_available("set_window_mode");
}

} // namespace zuvo::shell::seams

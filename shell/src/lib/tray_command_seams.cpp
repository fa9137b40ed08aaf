#include "shell/src/lib/command_seams.hpp"

#include <fmt/format.h>
#include <string_view>

namespace zuvo::shell::seams {

namespace {

CommandResult not_available(std::string_view command) {
    return std::unexpected(fmt::format("Command {} is not available yet", command));
}

} // namespace

CommandResult set_tray_connection_state(std::string, std::optional<std::string>,
                                        std::optional<std::string>) {
    return not_available("set_tray_connection_state");
}

CommandResult set_tray_menu_texts(TrayTextArguments) {
    return not_available("set_tray_menu_texts");
}

CommandResult register_tray_translations(std::string, TrayTextArguments) {
    return not_available("register_tray_translations");
}

CommandResult set_tray_language(std::string) {
    return not_available("set_tray_language");
}

} // namespace zuvo::shell::seams

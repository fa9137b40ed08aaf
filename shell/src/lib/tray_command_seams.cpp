/*
 * Adapts the tray commands to the command layer. Each command forwards its arguments to the tray
 * controller over the shared tray cells and answers JSON null. The text commands first repack
 * their argument struct into the controller's TrayTexts.
 */
#include "shell/src/lib/command_seams.hpp"
#include "shell/src/tray_menu/tray_controller.hpp"

#include <utility>

namespace zuvo::shell::seams {

// The tray commands never fail once their arguments are read: whatever the tray
// reports inside, they answer null.

namespace {

// The fields are moved positionally, so this order must match the member order of TrayTexts. A
// swap would put one label under another menu entry.
TrayTexts tray_texts_of(TrayTextArguments texts) {
    return {std::move(texts.open),
            std::move(texts.minimize),
            std::move(texts.connect),
            std::move(texts.disconnect),
            std::move(texts.disconnect_from),
            std::move(texts.connect_with),
            std::move(texts.speedtest),
            std::move(texts.settings),
            std::move(texts.quit)};
}

} // namespace

CommandResult set_tray_connection_state(std::string state, std::optional<std::string> tooltip,
                                        std::optional<std::string> server) {
    shell::set_tray_connection_state(tray_cells(), state, std::move(tooltip), std::move(server));
    return json_null();
}

CommandResult set_tray_menu_texts(TrayTextArguments texts) {
    shell::set_tray_menu_texts(tray_cells(), tray_texts_of(std::move(texts)));
    return json_null();
}

CommandResult register_tray_translations(std::string lang, TrayTextArguments texts) {
    shell::register_tray_translations(tray_cells(), std::move(lang),
                                      tray_texts_of(std::move(texts)));
    return json_null();
}

CommandResult set_tray_language(std::string lang) {
    shell::set_tray_language(tray_cells(), std::move(lang));
    return json_null();
}

} // namespace zuvo::shell::seams

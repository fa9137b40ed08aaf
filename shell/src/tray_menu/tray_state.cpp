/*
 * Turns a state text into a tray state by exact string comparison; the two transitional texts,
 * connecting and disconnecting, share Busy.
 */
#include "shell/src/tray_menu/tray_state.hpp"

namespace zuvo::shell {

TrayState tray_state_from_text(std::string_view state) {
    if (state == "connected") {
        return TrayState::Connected;
    }
    if (state == "connecting" || state == "disconnecting") {
        return TrayState::Busy;
    }
    if (state == "error") {
        return TrayState::Error;
    }
    return TrayState::Disconnected;
}

} // namespace zuvo::shell

#pragma once

#include <cstdint>
#include <string_view>

namespace zuvo::shell {

// The tunnel state as the tray shows it.
enum class TrayState : std::uint8_t { Disconnected = 0, Busy = 1, Connected = 2, Error = 3 };

// Exact, case-sensitive: any text the tray does not know is Disconnected.
TrayState tray_state_from_text(std::string_view state);

} // namespace zuvo::shell

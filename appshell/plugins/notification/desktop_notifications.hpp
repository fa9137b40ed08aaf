// The desktop's notification service (org.freedesktop.Notifications on the session
// bus). The calls block for at most a few seconds: run them off the main thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace appshell::notification {

// Whether a notification service answers on the session bus (starting it when the
// bus knows how).
bool service_available();

// Shows a notification and answers its id. Without a session bus or a service the
// text is "Notifications are not available: " and the cause.
std::expected<std::uint32_t, std::string>
show_notification(std::string_view app_name, std::string_view title, std::string_view body);

} // namespace appshell::notification

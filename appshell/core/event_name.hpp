#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace appshell {

// Event names are letters and digits of any script and "-", "/", ":", "_".
bool is_valid_event_name(std::string_view name);

// Success, or "Invalid event name: {name}".
std::expected<void, std::string> check_event_name(std::string_view name);

} // namespace appshell

#pragma once

#include "shell/src/vpn_commands/service_manager.hpp"

namespace zuvo::shell {

// Whether the daemon's service is installed for automatic start. Every failure,
// and a configuration with a start type above 4 or an error control above 3,
// answers false.
bool vpn_is_service_installed(ServiceManager& manager);

// Whether the daemon's service is running now. Every failure, and a state
// outside 1 to 7, answers false.
bool vpn_is_service_running(ServiceManager& manager);

} // namespace zuvo::shell

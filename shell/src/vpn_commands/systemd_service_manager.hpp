#pragma once

#include "shell/src/vpn_commands/service_manager.hpp"

#include <string>

namespace zuvo::shell {

// Asks systemd on the system bus about the unit "{service}.service": the start
// type from UnitFileState (enabled 2, disabled 4, static or indirect 3), the
// state from ActiveState (active 4, inactive or failed 1, activating 2,
// deactivating 3, reloading 4). A unit systemd does not know, another unit-file
// state, and any bus failure are errors.
class SystemdServiceManager : public ServiceManager {
  public:
    std::expected<ServiceConfig, std::string> query_config(std::string_view service) override;
    std::expected<std::uint32_t, std::string> query_state(std::string_view service) override;
};

} // namespace zuvo::shell

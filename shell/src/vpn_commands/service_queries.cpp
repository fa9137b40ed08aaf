/*
 * Turns the service manager's raw numbers into two yes/no answers about the daemon's service. Any
 * failed query or out-of-range value answers false; only automatic start, or the running state,
 * answers true.
 */
#include "shell/src/vpn_commands/service_queries.hpp"

namespace zuvo::shell {

namespace {

constexpr std::uint32_t SERVICE_AUTO_START = 2;
constexpr std::uint32_t MAX_START_TYPE = 4;
constexpr std::uint32_t MAX_ERROR_CONTROL = 3;
constexpr std::uint32_t SERVICE_RUNNING = 4;
constexpr std::uint32_t MIN_STATE = 1;
constexpr std::uint32_t MAX_STATE = 7;

} // namespace

bool vpn_is_service_installed(ServiceManager& manager) {
    const auto config = manager.query_config(DAEMON_SERVICE_NAME);
    // The range checks run first, so a record with an invalid error control is refused even when
    // its start type is 2.
    if (!config || config->start_type > MAX_START_TYPE ||
        config->error_control > MAX_ERROR_CONTROL) {
        return false;
    }
    return config->start_type == SERVICE_AUTO_START;
}

bool vpn_is_service_running(ServiceManager& manager) {
    const auto state = manager.query_state(DAEMON_SERVICE_NAME);
    if (!state || *state < MIN_STATE || *state > MAX_STATE) {
        return false;
    }
    return *state == SERVICE_RUNNING;
}

} // namespace zuvo::shell

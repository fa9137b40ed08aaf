#pragma once

// What the two service queries ask of the system's service manager, in the
// terms of the platform the product targets: a start type (0 boot, 1 system,
// 2 automatic, 3 on demand, 4 disabled), an error-control value and a current
// state (1 stopped, 2 start pending, 3 stop pending, 4 running, 5 continue
// pending, 6 pause pending, 7 paused). Values outside these ranges may come
// back and are the callers' to refuse.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zuvo::shell {

inline constexpr std::string_view DAEMON_SERVICE_NAME = "ZUVODaemon";

struct ServiceConfig {
    std::uint32_t start_type = 0;
    std::uint32_t error_control = 0;
};

class ServiceManager {
  public:
    virtual ~ServiceManager() = default;
    // Failures (manager unreachable, no such service, query refused) carry the
    // system's text; the queries turn every one into false.
    virtual std::expected<ServiceConfig, std::string> query_config(std::string_view service) = 0;
    virtual std::expected<std::uint32_t, std::string> query_state(std::string_view service) = 0;
};

} // namespace zuvo::shell

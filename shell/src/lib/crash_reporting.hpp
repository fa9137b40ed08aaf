#pragma once

#include "shell/src/crash_reporting/crash_client.hpp"
#include "shell/src/lib/run.hpp"

#include <memory>
#include <optional>

namespace zuvo::shell {

// Keeps the started crash-reporting client active for the life of the process.
struct CrashReporting {
    std::shared_ptr<crash_reporting::CrashClient> client;
};

// Starts the client (an address that is empty or does not parse gives one that sends
// nothing; proxies come from the environment) and lets it capture fatal errors: from
// then on a fatal error's message goes to the service, waiting a few seconds at most,
// before the process ends with exit code 101.
std::optional<CrashReporting> start_crash_reporting(CrashReportingSettings settings);

} // namespace zuvo::shell

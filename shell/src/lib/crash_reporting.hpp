#pragma once

#include "shell/src/lib/run.hpp"

#include <optional>

namespace zuvo::shell {

// Keeps the started crash-reporting client active for the life of the process.
struct CrashReporting {
    CrashReportingSettings settings;
};

std::optional<CrashReporting> start_crash_reporting(CrashReportingSettings settings);

} // namespace zuvo::shell

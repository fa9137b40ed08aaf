#include "shell/src/lib/crash_reporting.hpp"

namespace zuvo::shell {

// The crash-reporting client comes with the plugins; this is where it starts.
std::optional<CrashReporting> start_crash_reporting(CrashReportingSettings settings) {
    return CrashReporting{std::move(settings)};
}

} // namespace zuvo::shell

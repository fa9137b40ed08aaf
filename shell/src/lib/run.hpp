#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zuvo::shell {

// "zuvo@0.9.0", made once per process on first use.
const std::string& init_release_name();

// What crash reporting starts with: the address (empty: a client that sends
// nothing), the release name and the environment "production".
struct CrashReportingSettings {
    std::string dsn;
    std::string release;
    std::string environment;
    friend bool operator==(const CrashReportingSettings&, const CrashReportingSettings&) = default;
};

// The gate: none when the settings file forbids reporting (the environment is
// then not read), when "SENTRY_DSN" is absent, or when it is not UTF-8.
std::optional<CrashReportingSettings>
decide_crash_reporting(bool allowed_by_settings, const std::function<const char*()>& read_dsn);

// The application's start: crash-reporting gate, assembly on the shell, the
// compiled-in context built on its own 8 MiB thread, then the event loop. Never
// returns: the process ends inside the loop or by a fatal error (exit code 101).
[[noreturn]] void run();

} // namespace zuvo::shell

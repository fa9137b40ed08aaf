#include "shell/src/lib/crash_reporting.hpp"

#include "common/util/fatal.hpp"

#include <cstdlib>
#include <mutex>

namespace zuvo::shell {
namespace {

// The client that fatal errors are reported through: the fatal hook is a plain
// function, so it finds the client here.
struct ActiveClient {
    std::mutex mutex;
    std::shared_ptr<crash_reporting::CrashClient> client;
};

ActiveClient& active_client() {
    static ActiveClient active;
    return active;
}

void report_fatal(std::string_view message) noexcept {
    std::shared_ptr<crash_reporting::CrashClient> client;
    {
        std::lock_guard lock(active_client().mutex);
        client = active_client().client;
    }
    if (!client) {
        return;
    }
    try {
        (void)client->capture_fatal(message);
    } catch (...) {
        // The process is ending: a report that could not be made is dropped.
    }
}

} // namespace

std::optional<CrashReporting> start_crash_reporting(CrashReportingSettings settings) {
    std::shared_ptr<crash_reporting::CrashClient> client = crash_reporting::CrashClient::create(
        {std::move(settings.dsn), std::move(settings.release), std::move(settings.environment)},
        [](const char* name) -> const char* { return std::getenv(name); });
    {
        std::lock_guard lock(active_client().mutex);
        active_client().client = client;
    }
    install_fatal_hook(report_fatal);
    return CrashReporting{std::move(client)};
}

} // namespace zuvo::shell

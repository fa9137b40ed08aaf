#include "shell/src/main/tests/road/daemon_requests.hpp"

#include <map>

namespace zuvo::road {

RequestTally tally(std::span<const fake_daemon::LoggedRequest> log, std::uint64_t known,
                   std::chrono::system_clock::time_point healthy_from) {
    // Per new connection: how many of its requests so far, and whether the page has
    // spoken on it yet.
    struct Progress {
        std::size_t requests = 0;
        bool page_spoke = false;
    };
    std::map<std::uint64_t, Progress> fresh;
    RequestTally result;
    const auto kept = log.empty() ? 0 : log.back().connection;
    for (const auto& request : log) {
        if (request.arrival >= healthy_from) {
            ++result.healthy;
            result.answered_once += request.connection == kept;
        }
        if (request.connection <= known) {
            continue;
        }
        auto& progress = fresh[request.connection];
        // The first request of a connection is the program's own status request.
        if (progress.requests++ > 0 && !progress.page_spoke) {
            if (request.kind == "GetStatus") {
                ++result.carried_over;
            } else {
                progress.page_spoke = true;
            }
        }
    }
    result.connections = fresh.size();
    return result;
}

} // namespace zuvo::road

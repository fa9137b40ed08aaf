// How long the updater's requests may take. Every wait has a bound, so that a server
// that stalls or trickles ends the check or the download with an error instead of
// holding the updater busy for good. The defaults are the product's.
#pragma once

#include <chrono>
#include <cstdint>

namespace appshell::updater {

struct NetworkBounds {
    // Setting up a connection: name look-up, TCP and TLS.
    std::chrono::milliseconds connect{30'000};
    // A whole check, answer included.
    std::chrono::milliseconds check{60'000};
    // A download's wait for the head of the final response, redirects included.
    std::chrono::milliseconds head{60'000};
    // Silence inside a download's body.
    std::chrono::milliseconds chunk{60'000};
    // After `rate_grace` from the head, the body must have come at `min_rate` bytes per
    // second (more than 0) on average: the whole body then ends within rate_grace +
    // size / min_rate: some 22 minutes for 20 MiB, 9 hours at the largest size allowed.
    std::chrono::milliseconds rate_grace{60'000};
    std::uint64_t min_rate = 16 * 1024;
};

} // namespace appshell::updater

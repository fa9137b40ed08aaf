#pragma once

// What a stretch of the fake daemon's request log says about how the program's
// requests were answered around one fault.
#include "tools/fake-daemon/fake_daemon_process.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zuvo::road {

struct RequestTally {
    // Requests that reached the daemon once it was healthy again.
    std::size_t healthy = 0;
    // Of those, the ones on the connection the program kept: the fake daemon answers
    // each request of its normal mode once on its own connection, so these had their
    // one answer. One on a connection the program dropped after the healing would not.
    std::size_t answered_once = 0;
    // Status polls queued before a connection dropped and sent on the next, after the
    // program's own first status request there and before the page spoke on it. Their
    // callers may have given up already; the daemon answers them all the same.
    std::size_t carried_over = 0;
    // Connections that began within the stretch.
    std::size_t connections = 0;
};

// The tally of `log`, one daemon process's requests since a fault began; its
// connections up to the `known`th are from before the fault, `healthy_from` is when
// it was healed.
RequestTally tally(std::span<const fake_daemon::LoggedRequest> log, std::uint64_t known,
                   std::chrono::system_clock::time_point healthy_from);

} // namespace zuvo::road

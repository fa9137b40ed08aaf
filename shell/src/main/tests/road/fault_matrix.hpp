#pragma once

// The road's table of daemon faults: what the page showed, how long each took, and how
// the program's requests fared, one row per fault.
#include "shell/src/main/tests/road/daemon_requests.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace zuvo::road {

struct FaultRow {
    std::string fault;
    // What the page showed while the daemon was faulty: the state it reported to the
    // tray, e.g. "connecting".
    std::string page_during;
    // From the fault's start until the page showed it, until the daemon was healthy
    // again, and from then until the page showed the tunnel connected again.
    std::chrono::milliseconds seen_after{0};
    std::chrono::milliseconds healthy_after{0};
    std::chrono::milliseconds recovered_after{0};
    RequestTally requests;
};

// The rows as a text table, with a title line and a legend.
std::string format_fault_matrix(const std::vector<FaultRow>& rows);

} // namespace zuvo::road

// Starting a test peer as a child process and ending it again.
#pragma once

#include "common/util/unique_fd.hpp"

#include <expected>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zuvo::control_socket {

struct Child {
    pid_t pid = -1;
    // The read end of the child's standard output, where a peer prints its "ready" line.
    UniqueFd output;
};

// Starts `arguments[0]` with the test's environment and its standard output in a pipe.
std::expected<Child, std::string> spawn_with_output(std::vector<std::string> arguments);

// Asks the child to end (SIGTERM), gives it two seconds, then kills it; reaps it either way.
void end_child(pid_t pid);

} // namespace zuvo::control_socket

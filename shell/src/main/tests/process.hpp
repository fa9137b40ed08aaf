#pragma once

// Starting the real program and small commands from the tests.
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/wait.h>

namespace zuvo::testing {

struct CommandResult {
    int exit_code = -1;
    std::string output;
};

// Runs a shell command line and collects what it prints.
inline CommandResult run_command(const std::string& command_line) {
    CommandResult result;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command_line.c_str(), "r"), pclose);
    if (!pipe) {
        return result;
    }
    std::array<char, 4096> buffer;
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
        result.output.append(buffer.data(), got);
    }
    const int status = pclose(pipe.release());
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace zuvo::testing

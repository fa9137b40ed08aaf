#pragma once

// Starting the real program and small commands from the tests.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>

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

// Whether `done` holds within `bound`, asked every 100 ms and once more at the end.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// The id of the first visible window named exactly `name`, or "" when none shows up
// within `bound` (asked once for a bound of zero). Asked again and again rather than
// with --sync: xdotool gives up on the error of a window that goes away while it walks
// the tree.
inline std::string find_visible_window(const std::string& name,
                                       std::chrono::seconds bound = std::chrono::seconds(0)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        auto found = run_command("timeout 10 xdotool search --onlyvisible --name '^" + name +
                                 "$' 2>/dev/null | head -1")
                         .output;
        while (!found.empty() && (found.back() == '\n' || found.back() == ' ')) {
            found.pop_back();
        }
        if (!found.empty() || std::chrono::steady_clock::now() >= deadline) {
            return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The port of a loopback address of the build's settings ("http://127.0.0.1:47801").
inline std::uint16_t port_of(std::string_view url) {
    return static_cast<std::uint16_t>(std::stoi(std::string(url.substr(url.rfind(':') + 1))));
}

} // namespace zuvo::testing

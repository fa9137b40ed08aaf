/*
 * Starts a test peer with posix_spawn with its standard output redirected into a pipe the caller
 * reads. It later stops the peer with escalating signals and reaps it in either case.
 */
#include "tools/control-socket/child_process.hpp"

#include "common/util/os_error.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zuvo::control_socket {

std::expected<Child, std::string> spawn_with_output(std::vector<std::string> arguments) {
    int ends[2];
    // Close-on-exec: only the child's standard output keeps the write end open, so the
    // read end sees the end of output when the child ends.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return std::unexpected("pipe: " + os_error_text(errno));
    }
    // Both ends are owned by UniqueFd at once, so every early return closes them. The parent's
    // write end closes on return, which leaves only the child's copy open.
    Child child{.output = UniqueFd(ends[0])};
    const UniqueFd write_end(ends[1]);

    // argv points into `arguments`, which this function holds by value, so the pointers stay valid
    // through the spawn call.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
    const int spawned = ::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return std::unexpected("posix_spawn: " + os_error_text(spawned));
    }
    return child;
}

void end_child(pid_t pid) {
    using namespace std::chrono_literals;
    ::kill(pid, SIGTERM);
    // 200 polls of 10 ms give the child about two seconds to exit after SIGTERM before SIGKILL.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace zuvo::control_socket

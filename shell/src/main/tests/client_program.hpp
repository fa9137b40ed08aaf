#pragma once

// The real program (or a script that starts it) as the GUI tests run it: started with
// the test's environment and the changes asked for, its standard error kept in a file
// when asked. A relaunch of its own replaces the process, so the id stays the same.
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace zuvo::testing {

// Points HOME and the XDG data, cache and configuration folders into `home`, a fresh
// folder, so that the program starts as on a new machine.
inline void use_fresh_home(const std::filesystem::path& home) {
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
}

// The test's environment with `changes` ("NAME=value") in place of the inherited
// values of the same names: of two entries, the first would win.
inline std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const auto name = text.substr(0, text.find('=') + 1);
        if (std::ranges::none_of(changes,
                                 [&](const std::string& c) { return c.starts_with(name); })) {
            environment.emplace_back(text);
        }
    }
    environment.insert(environment.end(), changes.begin(), changes.end());
    return environment;
}

// How a test starts a program.
struct Launch {
    // The program's path and its arguments.
    std::vector<std::string> command;
    // "NAME=value" entries in place of the test's own.
    std::vector<std::string> environment_changes{};
    // Standard error into this file; none: the test's.
    std::filesystem::path error_file{};
    // Standard output into the error file as well.
    bool output_too = false;
    // A process group of its own, as a terminal starts a command; the test's end then
    // kills the whole group.
    bool own_group = false;
};

// A program the test started; ended when the test is done (SIGTERM, or SIGKILL to its
// group) unless it ended by itself before.
class ChildProgram {
  public:
    explicit ChildProgram(Launch launch) : own_group_(launch.own_group) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!launch.error_file.empty()) {
            posix_spawn_file_actions_addopen(&actions, 2, launch.error_file.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (launch.output_too) {
                posix_spawn_file_actions_adddup2(&actions, 2, 1);
            }
        }
        // Only the standard streams: a listening socket of the test that the program and
        // its web processes kept open would outlive the test and take its fixed port.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (own_group_) {
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&attributes, 0);
        }
        auto environment = environment_with(launch.environment_changes);
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (auto& argument : launch.command) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        started_ =
            posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProgram() {
        if (started_ && !ended_) {
            if (own_group_) {
                ::kill(-pid_, SIGKILL);
            } else {
                ::kill(pid_, SIGTERM);
            }
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const { return started_; }
    pid_t pid() const { return pid_; }

    // False once it has ended on its own.
    bool running() {
        if (started_ && !ended_ && ::waitpid(pid_, &wait_status_, WNOHANG) == pid_) {
            ended_ = true;
        }
        return started_ && !ended_;
    }

    // Its exit code once `running` has seen it end by itself, else -1 (also when a signal
    // ended it).
    int exit_code() const {
        return ended_ && WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : -1;
    }

    // The signal that ended it once `running` has seen it end, else 0.
    int end_signal() const {
        return ended_ && WIFSIGNALED(wait_status_) ? WTERMSIG(wait_status_) : 0;
    }

  private:
    pid_t pid_ = 0;
    bool own_group_ = false;
    bool started_ = false;
    bool ended_ = false;
    int wait_status_ = 0;
};

// The client program, with its standard error in `error_file` when one is named.
class ClientProgram : public ChildProgram {
  public:
    explicit ClientProgram(const std::filesystem::path& error_file = {},
                           const std::vector<std::string>& environment_changes = {})
        : ChildProgram({.command = {ZUVO_CLIENT_PATH},
                        .environment_changes = environment_changes,
                        .error_file = error_file}) {}
};

} // namespace zuvo::testing

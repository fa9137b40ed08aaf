#pragma once

// The real program as the GUI tests run it: started with the test's environment
// (and the changes asked for), its standard error kept in a file when asked, ended
// with SIGTERM when the test is done. A relaunch of its own replaces the process, so
// the id stays the same.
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

// Points HOME and the XDG data and cache folders into `home`, a fresh folder, so that
// the program starts as on a new machine.
inline void use_fresh_home(const std::filesystem::path& home) {
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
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

class ClientProgram {
  public:
    explicit ClientProgram(const std::filesystem::path& error_file = {},
                           const std::vector<std::string>& environment_changes = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only the standard streams: a listening socket of the test that the program and
        // its web processes kept open would outlive the test and take its fixed port.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        if (!error_file.empty()) {
            posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        auto environment = environment_with(environment_changes);
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        char* const argv[] = {const_cast<char*>(ZUVO_CLIENT_PATH), nullptr};
        started_ = posix_spawn(&pid_, ZUVO_CLIENT_PATH, &actions, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ClientProgram() {
        if (started_ && !ended_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ClientProgram(const ClientProgram&) = delete;
    ClientProgram& operator=(const ClientProgram&) = delete;

    bool started() const { return started_; }
    pid_t pid() const { return pid_; }

    // False once it has ended on its own.
    bool running() {
        if (started_ && !ended_ && ::waitpid(pid_, &wait_status_, WNOHANG) == pid_) {
            ended_ = true;
        }
        return started_ && !ended_;
    }

    // Its exit code once `running` has seen it end by itself, else -1.
    int exit_code() const {
        return ended_ && WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : -1;
    }

  private:
    pid_t pid_ = 0;
    bool started_ = false;
    bool ended_ = false;
    int wait_status_ = 0;
};

} // namespace zuvo::testing

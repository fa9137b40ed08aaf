#pragma once

// The real program as the GUI tests run it: started with the test's environment,
// its standard error kept in a file when asked, ended with SIGTERM when the test is
// done. A relaunch of its own replaces the process, so the id stays the same.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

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

class ClientProgram {
  public:
    explicit ClientProgram(const std::filesystem::path& error_file = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only the standard streams: a listening socket of the test that the program and
        // its web processes kept open would outlive the test and take its fixed port.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        if (!error_file.empty()) {
            posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        char* const argv[] = {const_cast<char*>(ZUVO_CLIENT_PATH), nullptr};
        started_ = posix_spawn(&pid_, ZUVO_CLIENT_PATH, &actions, nullptr, argv, environ) == 0;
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
        if (started_ && !ended_ && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            ended_ = true;
        }
        return started_ && !ended_;
    }

  private:
    pid_t pid_ = 0;
    bool started_ = false;
    bool ended_ = false;
};

} // namespace zuvo::testing

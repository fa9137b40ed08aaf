#pragma once

// The headless runner as a child process that a test talks to line by line: it writes
// request lines to its input and reads its output lines as they come.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <expected>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zuvo::invoke::testing {

class InvokeProcess {
  public:
    explicit InvokeProcess(std::vector<std::string> arguments) {
        // A runner that ended early must fail the test, not kill it on the next write.
        std::signal(SIGPIPE, SIG_IGN);
        arguments.insert(arguments.begin(), ZUVO_INVOKE_PATH);
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (spawned != 0) {
            pid_ = -1;
            throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(spawned));
        }
    }
    InvokeProcess(const InvokeProcess&) = delete;
    InvokeProcess& operator=(const InvokeProcess&) = delete;
    ~InvokeProcess() {
        close_input();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(output_);
    }

    void send(const std::string& line) {
        const std::string text = line + "\n";
        if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            throw std::runtime_error(std::string("write: ") + std::strerror(errno));
        }
    }
    void close_input() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
    }

    // The next output line; an error when none comes within `timeout` or the output ended.
    std::expected<std::string, std::string> next_line(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                auto line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{output_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return std::unexpected("no line in time");
            }
            char chunk[4096];
            const auto n = ::read(output_, chunk, sizeof chunk);
            if (n <= 0) {
                return std::unexpected("the output ended");
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // The next output line that starts with `prefix`, skipping the others; `timeout`
    // bounds the whole search.
    std::expected<std::string, std::string> next_line_starting(std::string_view prefix,
                                                               std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto line = next_line(std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()));
            if (!line || line->starts_with(prefix)) {
                return line;
            }
        }
    }

    // Waits for the exit; the exit code, or -1 after a signal or `timeout`.
    int wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return -1;
            }
            ::usleep(10'000);
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
};

} // namespace zuvo::invoke::testing

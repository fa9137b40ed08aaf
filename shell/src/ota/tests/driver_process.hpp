#pragma once

// The bundle driver (download_driver.cpp) as a child process over a data folder and the
// fake update server, its output read line by line.
#include "common/util/unique_fd.hpp"
#include "tools/fake-update-server/fake_update_server.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace zuvo::ota::testing {

class DriverProcess {
  public:
    using Clock = std::chrono::steady_clock;

    DriverProcess(const std::filesystem::path& data, const fake_update::FakeUpdateServer& server,
                  const char* mode) {
        int pipe_ends[2];
        EXPECT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
        output_ = UniqueFd(pipe_ends[0]);
        const UniqueFd write_end(pipe_ends[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
        const std::string data_dir = data.string();
        const std::string base = server.base_url();
        const std::string key = fake_update::test_public_key();
        std::vector<char*> args{const_cast<char*>(ZUVO_DOWNLOAD_DRIVER),
                                const_cast<char*>(data_dir.c_str()),
                                const_cast<char*>(base.c_str()),
                                const_cast<char*>(server.app_identifier().c_str()),
                                const_cast<char*>(key.c_str()),
                                const_cast<char*>(mode),
                                nullptr};
        EXPECT_EQ(posix_spawn(&pid_, ZUVO_DOWNLOAD_DRIVER, &actions, nullptr, args.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
    }
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;
    ~DriverProcess() {
        if (pid_ > 0) {
            kill();
        }
    }

    // The next line of its output, or none once it has ended or the time is up.
    std::optional<std::string> line(std::chrono::milliseconds patience = std::chrono::seconds(60)) {
        const auto until = Clock::now() + patience;
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                auto next = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return next;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
            pollfd ready{output_.get(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char chunk[4096];
            const auto count = ::read(output_.get(), chunk, sizeof chunk);
            if (count <= 0) {
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(count));
        }
    }

    // The first line that begins with `prefix`, skipping the others.
    std::optional<std::string>
    line_starting(std::string_view prefix,
                  std::chrono::milliseconds patience = std::chrono::seconds(60)) {
        const auto until = Clock::now() + patience;
        while (auto next =
                   line(std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()))) {
            if (next->starts_with(prefix)) {
                return next;
            }
        }
        return std::nullopt;
    }

    // SIGKILL; true when that is what ended it.
    bool kill() {
        ::kill(pid_, SIGKILL);
        const int status = wait();
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // Waits for the end; its wait status, 0 when it exited with 0.
    int wait() {
        int status = 0;
        rusage usage{};
        ::wait4(std::exchange(pid_, 0), &status, 0, &usage);
        peak_memory_ = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
        return status;
    }

    // The most memory it held at once, in bytes, once it has ended.
    std::size_t peak_memory() const { return peak_memory_; }

  private:
    pid_t pid_ = 0;
    UniqueFd output_;
    std::string buffer_;
    std::size_t peak_memory_ = 0;
};

} // namespace zuvo::ota::testing

#pragma once

// The bundle driver (download_driver.cpp) as a child process over a data folder and the
// fake update server, its output read line by line.
#include "tools/control-socket/child_process.hpp"
#include "tools/control-socket/line_client.hpp"
#include "tools/fake-update-server/fake_update_server.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace zuvo::ota::testing {

class DriverProcess {
  public:
    DriverProcess(const std::filesystem::path& data, const fake_update::FakeUpdateServer& server,
                  const char* mode)
        : child_(started({ZUVO_DOWNLOAD_DRIVER, data.string(), server.base_url(),
                          server.app_identifier(), fake_update::test_public_key(), mode})),
          output_(child_.output.get()) {}
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;
    ~DriverProcess() {
        if (child_.pid > 0) {
            kill();
        }
    }

    // The next line of its output, or none once it has ended or the time is up.
    std::optional<std::string> line(std::chrono::milliseconds patience = std::chrono::seconds(60)) {
        return line_before(Clock::now() + patience);
    }

    // The first line that begins with `prefix`, skipping the others.
    std::optional<std::string>
    line_starting(std::string_view prefix,
                  std::chrono::milliseconds patience = std::chrono::seconds(60)) {
        const auto until = Clock::now() + patience;
        while (auto next = line_before(until)) {
            if (next->starts_with(prefix)) {
                return next;
            }
        }
        return std::nullopt;
    }

    // SIGKILL; true when that is what ended it.
    bool kill() {
        if (child_.pid <= 0) {
            return false;
        }
        ::kill(child_.pid, SIGKILL);
        const int status = wait();
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // Waits for the end; its wait status, 0 when it exited with 0 (-1 when it never started).
    int wait() {
        if (child_.pid <= 0) {
            return -1;
        }
        int status = 0;
        rusage usage{};
        ::wait4(std::exchange(child_.pid, 0), &status, 0, &usage);
        peak_memory_ = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
        return status;
    }

    // The most memory it held at once, in bytes, once it has ended.
    std::size_t peak_memory() const { return peak_memory_; }

  private:
    using Clock = control_socket::Clock;

    static control_socket::Child started(std::vector<std::string> arguments) {
        auto child = control_socket::spawn_with_output(std::move(arguments));
        EXPECT_TRUE(child) << child.error();
        return child ? std::move(*child) : control_socket::Child{};
    }

    std::optional<std::string> line_before(Clock::time_point until) {
        auto next = output_.next(until);
        return next ? std::optional(std::move(*next)) : std::nullopt;
    }

    control_socket::Child child_;
    control_socket::LineReader output_;
    std::size_t peak_memory_ = 0;
};

} // namespace zuvo::ota::testing

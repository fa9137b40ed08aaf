#pragma once

// Runs the fake update server as a child process for tests: the "ready" handshake,
// its request log as it is printed, and the control socket as a function call.
//
//     auto server = FakeUpdateServerProcess::start({"--port", "47805", "--release-port",
//                                                   "47806", "--dir", folder});
//     server->must("fault file index.html status 404");
//     server->wait_for_requests(3, 10s);
//     server->requests()   // {"GET /updates/com.zuvo.client/shell-ota/check 200", ...}
//
// Tests that give it the test build's fixed ports hold the CTest resource lock
// "zuvo-test-ports".

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace zuvo::fake_update {

class FakeUpdateServerProcess {
  public:
    // Starts the program with these options and waits until it listens.
    static std::expected<FakeUpdateServerProcess, std::string>
    start(std::vector<std::string> options = {});

    FakeUpdateServerProcess(FakeUpdateServerProcess&& other) noexcept;
    FakeUpdateServerProcess& operator=(FakeUpdateServerProcess&&) = delete;
    FakeUpdateServerProcess(const FakeUpdateServerProcess&) = delete;
    FakeUpdateServerProcess& operator=(const FakeUpdateServerProcess&) = delete;
    // Ends the process (SIGTERM, then SIGKILL).
    ~FakeUpdateServerProcess();

    const std::string& base_url() const { return base_url_; }
    const std::string& release_base_url() const { return release_base_url_; }
    const std::filesystem::path& control_path() const { return control_path_; }

    // Sends one control line and gives the answer: one line, or for "log" the count
    // line and the entries, joined by line feeds.
    std::expected<std::string, std::string> control(std::string_view line) const;
    // One control line that must answer "ok..."; gives what follows "ok ". Throws
    // std::runtime_error otherwise.
    std::string must(std::string_view line) const;

    // Waits until the process has ended (after "quit", say); false on time-out.
    bool wait_for_exit(std::chrono::milliseconds timeout);

    // The request lines printed so far, "METHOD PATH STATUS".
    std::vector<std::string> requests() const;
    // Waits until `count` request lines have been printed; false on time-out.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until the request line `line` has been printed `times` times; false on
    // time-out. A line is printed once its answer has gone out, so a count of all lines
    // read just after an answer may still miss that answer's own.
    bool wait_for_request(std::string_view line, std::size_t times,
                          std::chrono::milliseconds timeout) const;

  private:
    struct Output {
        mutable std::mutex mutex;
        mutable std::condition_variable changed;
        std::vector<std::string> lines;
    };

    FakeUpdateServerProcess() = default;
    void stop();

    pid_t pid_ = -1;
    std::string base_url_;
    std::string release_base_url_;
    std::filesystem::path control_path_;
    std::unique_ptr<Output> output_;
    // Drains the program's output, so that its logging never blocks it.
    std::thread reader_;
};

} // namespace zuvo::fake_update

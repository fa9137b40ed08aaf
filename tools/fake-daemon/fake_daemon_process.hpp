#pragma once

// Runs the fake daemon as a child process for tests: a private socket folder,
// the "ready" handshake, and the control socket as a function call.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace zuvo::fake_daemon {

// One entry of the fake daemon's request log (the control command "log").
struct LoggedRequest {
    std::uint64_t seq = 0;
    std::chrono::system_clock::time_point arrival;
    std::uint64_t connection = 0;
    std::string kind;
    std::vector<std::string> keys;
};

class FakeDaemonProcess {
  public:
    // The socket's pipe name, as the daemon client uses it.
    static constexpr std::string_view pipe_name = "\\\\.\\pipe\\zuvo-daemon_daemon_sock";

    // Starts the fake daemon in a new private folder under /tmp with further
    // command-line options (e.g. {"--mode", "stall"}), and waits until it
    // listens.
    static std::expected<FakeDaemonProcess, std::string>
    start(std::vector<std::string> options = {});

    FakeDaemonProcess(FakeDaemonProcess&& other) noexcept;
    FakeDaemonProcess& operator=(FakeDaemonProcess&&) = delete;
    FakeDaemonProcess(const FakeDaemonProcess&) = delete;
    FakeDaemonProcess& operator=(const FakeDaemonProcess&) = delete;
    // Ends the process (SIGTERM, then SIGKILL) and removes the folder.
    ~FakeDaemonProcess();

    // Ends the process at once with SIGKILL, as a crash would: its sockets stay
    // behind, and whoever was connected sees the connection end.
    void kill();

    // The folder holding the sockets: give it to transport::PipeDirectory.
    const std::filesystem::path& directory() const { return directory_; }
    const std::filesystem::path& socket_path() const { return socket_path_; }

    // Sends one control line and gives the answer line, e.g. "ok 3".
    std::expected<std::string, std::string> control(std::string_view line) const;

    // Sends one control line that must answer "ok..." and gives what follows "ok ".
    std::string must(std::string_view line) const;

    // The requests received after the `after`th, in order of arrival.
    std::vector<LoggedRequest> request_log(std::uint64_t after = 0) const;

  private:
    FakeDaemonProcess(pid_t pid, std::filesystem::path directory, std::filesystem::path socket_path,
                      std::filesystem::path control_path);

    pid_t pid_ = -1;
    std::filesystem::path directory_;
    std::filesystem::path socket_path_;
    std::filesystem::path control_path_;
};

} // namespace zuvo::fake_daemon

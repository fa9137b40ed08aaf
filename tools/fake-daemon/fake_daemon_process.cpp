/*
 * Runs the fake daemon as a child process for tests and drives it through its control socket.
 * start makes a fresh temporary directory, spawns the binary with --dir pointing there, and waits
 * for a "ready SOCKET CONTROL" line on its output to learn both socket paths. control sends one
 * line and reads one answer; must turns anything but an "ok" answer into an exception, and
 * request_log parses the "log" answer into LoggedRequest values. The destructor ends the child and
 * deletes the directory unless a move or kill already gave them up.
 */
#include "tools/fake-daemon/fake_daemon_process.hpp"

#include "common/json/reader.hpp"
#include "common/util/os_error.hpp"
#include "tools/control-socket/child_process.hpp"
#include "tools/control-socket/line_client.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fmt/format.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace zuvo::fake_daemon {

namespace {

using control_socket::Clock;
using control_socket::LineReader;
using namespace std::chrono_literals;

constexpr auto ready_timeout = 10s;
constexpr auto control_timeout = 30s;

// Throws unless entry has key holding an unsigned integer, so a malformed log fails loudly instead
// of reading as zero.
std::uint64_t unsigned_member(const json::Value& entry, std::string_view key) {
    const auto* member = entry.find(key);
    const auto* value = member ? member->if_unsigned() : nullptr;
    if (value == nullptr) {
        throw std::runtime_error(fmt::format("request log entry without {}", key));
    }
    return *value;
}

LoggedRequest logged_request(const json::Value& entry) {
    LoggedRequest request;
    request.seq = unsigned_member(entry, "seq");
    // at_us counts microseconds since the system clock's epoch.
    request.arrival = std::chrono::system_clock::time_point(
        std::chrono::microseconds(unsigned_member(entry, "at_us")));
    request.connection = unsigned_member(entry, "connection");
    const auto* kind = entry.find("kind");
    const auto* keys = entry.find("keys");
    if (kind == nullptr || kind->if_string() == nullptr || keys == nullptr ||
        keys->if_array() == nullptr) {
        throw std::runtime_error("request log entry without kind or keys");
    }
    request.kind = *kind->if_string();
    for (const auto& key : *keys->if_array()) {
        if (key.if_string() == nullptr) {
            throw std::runtime_error("request log key that is not a string");
        }
        request.keys.push_back(*key.if_string());
    }
    return request;
}

} // namespace

std::expected<FakeDaemonProcess, std::string>
FakeDaemonProcess::start(std::vector<std::string> options) {
    char folder[] = "/tmp/zuvo-fd-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so folder names the new directory afterwards.
    if (::mkdtemp(folder) == nullptr) {
        return std::unexpected("mkdtemp: " + os_error_text(errno));
    }
    const std::filesystem::path directory = folder;

    std::vector<std::string> arguments = {ZUVO_FAKE_DAEMON_PATH, "--dir", directory.native()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    auto child = control_socket::spawn_with_output(std::move(arguments));
    if (!child) {
        std::filesystem::remove_all(directory);
        return std::unexpected(child.error());
    }
    // Built before waiting for the ready line, so an early return on a bad start still lets the
    // destructor end the child and remove the directory.
    FakeDaemonProcess process(child->pid, directory, {}, {});
    auto line = LineReader(child->output.get()).next(Clock::now() + ready_timeout);
    std::istringstream words(line.value_or(""));
    std::string ready;
    std::string socket_path;
    std::string control_path;
    // Words after the two paths are ignored; a shorter line leaves the paths empty.
    words >> ready >> socket_path >> control_path;
    if (ready != "ready") {
        return std::unexpected("fake daemon did not start: " + line.value_or(line.error()));
    }
    process.socket_path_ = socket_path;
    process.control_path_ = control_path;
    return process;
}

FakeDaemonProcess::FakeDaemonProcess(pid_t pid, std::filesystem::path directory,
                                     std::filesystem::path socket_path,
                                     std::filesystem::path control_path)
    : pid_(pid), directory_(std::move(directory)), socket_path_(std::move(socket_path)),
      control_path_(std::move(control_path)) {}

FakeDaemonProcess::FakeDaemonProcess(FakeDaemonProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), directory_(std::move(other.directory_)),
      socket_path_(std::move(other.socket_path_)), control_path_(std::move(other.control_path_)) {
    // With its pid at -1 and its path cleared, the moved-from object's destructor has nothing to
    // do.
    other.directory_.clear();
}

FakeDaemonProcess::~FakeDaemonProcess() {
    if (pid_ > 0) {
        control_socket::end_child(pid_);
    }
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

void FakeDaemonProcess::kill() {
    // pid_ becomes -1 after reaping, so the destructor does not end the child again; the directory
    // is still removed then.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

std::expected<std::string, std::string> FakeDaemonProcess::control(std::string_view line) const {
    const auto fd = control_socket::send_line(control_path_, line);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    // Reads one answer line, waiting up to control_timeout.
    return LineReader(fd->get()).next(Clock::now() + control_timeout);
}

std::vector<LoggedRequest> FakeDaemonProcess::request_log(std::uint64_t after) const {
    // after 0 asks for every request; after 5 for those past the fifth.
    const auto text = must(fmt::format("log {}", after));
    const auto parsed = json::parse_value(text);
    if (!parsed || parsed->if_array() == nullptr) {
        throw std::runtime_error("request log that is not a JSON array: " + text);
    }
    std::vector<LoggedRequest> requests;
    for (const auto& entry : *parsed->if_array()) {
        requests.push_back(logged_request(entry));
    }
    return requests;
}

std::string FakeDaemonProcess::must(std::string_view line) const {
    auto answer = control(line);
    if (!answer || !answer->starts_with("ok")) {
        throw std::runtime_error(
            fmt::format("control \"{}\" failed: {}", line, answer ? *answer : answer.error()));
    }
    // Drops the "ok " prefix: "ok 12" gives "12" and a bare "ok" gives the empty string.
    return answer->size() > 3 ? answer->substr(3) : "";
}

} // namespace zuvo::fake_daemon

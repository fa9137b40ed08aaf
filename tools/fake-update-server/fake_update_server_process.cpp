/*
 * Starts the fake update server program as a child, reads its first line of output as the "ready"
 * handshake (bundle address, release address, control socket), then hands the pipe to a reader
 * thread that appends every later line to a shared list. The wait methods block on that list's
 * condition variable, which the reader notifies after each line. Each control line goes over a new
 * connection to the control socket. stop ends the child before joining the reader, because the
 * reader returns only once the child's output ends.
 */
#include "tools/fake-update-server/fake_update_server_process.hpp"

#include "common/util/unique_fd.hpp"
#include "tools/control-socket/child_process.hpp"
#include "tools/control-socket/line_client.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <fmt/format.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace zuvo::fake_update {

namespace {

using namespace std::chrono_literals;
using control_socket::Clock;
using control_socket::LineReader;

// ready_timeout bounds the wait for the ready line; control_timeout is one deadline per control
// call, shared by the answer line and every entry of a "log" answer.
constexpr auto ready_timeout = 10s;
constexpr auto control_timeout = 30s;

} // namespace

std::expected<FakeUpdateServerProcess, std::string>
FakeUpdateServerProcess::start(std::vector<std::string> options) {
    std::vector<std::string> arguments = {ZUVO_FAKE_UPDATE_SERVER_PATH};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The default socket is named by the port, which another test run on the machine
    // (in a network namespace of its own) may take as well.
    if (std::ranges::find(options, "--control") == options.end()) {
        // Counts the servers this process starts, so two servers started by one test process get
        // distinct sockets, e.g. fake-update-server-1234-0.control and then -1.control.
        static std::atomic<int> started{0};
        arguments.push_back("--control");
        arguments.push_back((std::filesystem::temp_directory_path() /
                             fmt::format("fake-update-server-{}-{}.control", ::getpid(), started++))
                                .string());
    }
    auto child = control_socket::spawn_with_output(std::move(arguments));
    if (!child) {
        return std::unexpected(child.error());
    }
    FakeUpdateServerProcess process;
    process.pid_ = child->pid;
    UniqueFd read_end = std::move(child->output);

    LineReader output(read_end.get());
    const auto line = output.next(Clock::now() + ready_timeout);
    std::istringstream words(line.value_or(""));
    std::string ready;
    std::string control;
    words >> ready >> process.base_url_ >> process.release_base_url_ >> control;
    // Fewer than four words leave `control` empty. Returning here destroys `process`, whose
    // destructor ends the child that is already running.
    if (ready != "ready" || control.empty()) {
        return std::unexpected("the fake update server did not start: " +
                               line.value_or(line.error()));
    }
    process.control_path_ = control;
    process.output_ = std::make_unique<Output>();
    // The thread owns the descriptor and the reader, and writes through a raw pointer to the
    // heap-allocated Output, which stays put when the process object is moved. A deadline of
    // time_point::max means no time-out, so the loop ends only when next fails at the end of the
    // output.
    process.reader_ = std::thread([fd = std::move(read_end), reader = std::move(output),
                                   printed = process.output_.get()]() mutable {
        for (;;) {
            auto next = reader.next(Clock::time_point::max());
            if (!next) {
                return;
            }
            std::lock_guard lock(printed->mutex);
            printed->lines.push_back(std::move(*next));
            printed->changed.notify_all();
        }
    });
    return process;
}

// The moved-from object gets pid -1 and a thread that is not joinable, so its destructor neither
// ends the child nor joins.
FakeUpdateServerProcess::FakeUpdateServerProcess(FakeUpdateServerProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), base_url_(std::move(other.base_url_)),
      release_base_url_(std::move(other.release_base_url_)),
      control_path_(std::move(other.control_path_)), output_(std::move(other.output_)),
      reader_(std::move(other.reader_)) {}

FakeUpdateServerProcess::~FakeUpdateServerProcess() {
    stop();
}

// Setting pid_ to -1 makes a second call (the destructor after wait_for_exit, say) skip end_child.
void FakeUpdateServerProcess::stop() {
    if (pid_ > 0) {
        control_socket::end_child(pid_);
        pid_ = -1;
    }
    // The process is gone, so its output has ended and the reader returns.
    if (reader_.joinable()) {
        reader_.join();
    }
}

// Polls every 10 ms without blocking. A reaped child sets pid_ to -1, so a timeout of 0 still
// checks once.
bool FakeUpdateServerProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (pid_ > 0) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
        } else if (Clock::now() >= deadline) {
            return false;
        } else {
            std::this_thread::sleep_for(10ms);
        }
    }
    return true;
}

std::expected<std::string, std::string>
FakeUpdateServerProcess::control(std::string_view line) const {
    const auto fd = control_socket::send_line(control_path_, line);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    const auto deadline = Clock::now() + control_timeout;
    LineReader reader(fd->get());
    auto answer = reader.next(deadline);
    // Anything but a successful "log" answer, including a reader error, is returned as it came.
    if (!answer || !line.starts_with("log") || !answer->starts_with("ok ")) {
        return answer;
    }
    // "ok N" and then N entries.
    std::size_t entries = 0;
    // For "ok 2" followed by two entries the result is "ok 2\nGET /a 200\nGET /b 200". An
    // unparsable count leaves entries at 0, and a failed entry read returns that error, dropping
    // the entries gathered so far.
    const auto count = std::string_view(*answer).substr(3);
    std::from_chars(count.data(), count.data() + count.size(), entries);
    for (std::size_t i = 0; i < entries; ++i) {
        const auto entry = reader.next(deadline);
        if (!entry) {
            return entry;
        }
        *answer += "\n" + *entry;
    }
    return answer;
}

std::string FakeUpdateServerProcess::must(std::string_view line) const {
    auto answer = control(line);
    if (!answer || !answer->starts_with("ok")) {
        throw std::runtime_error(
            fmt::format("control \"{}\" failed: {}", line, answer ? *answer : answer.error()));
    }
    // "ok" alone gives "", and "ok 1.0.0" gives "1.0.0".
    return answer->size() > 3 ? answer->substr(3) : "";
}

std::vector<std::string> FakeUpdateServerProcess::requests() const {
    std::lock_guard lock(output_->mutex);
    return output_->lines;
}

bool FakeUpdateServerProcess::wait_for_requests(std::size_t count,
                                                std::chrono::milliseconds timeout) const {
    std::unique_lock lock(output_->mutex);
    // Gives the predicate's value when the time runs out, so lines that arrive just at the
    // deadline still count.
    return output_->changed.wait_for(lock, timeout, [&] { return output_->lines.size() >= count; });
}

bool FakeUpdateServerProcess::wait_for_request(std::string_view line, std::size_t times,
                                               std::chrono::milliseconds timeout) const {
    std::unique_lock lock(output_->mutex);
    return output_->changed.wait_for(lock, timeout, [&] {
        // Counts whole-line matches only, e.g. "GET /updates/x 200" and not "GET /updates/x 503".
        return static_cast<std::size_t>(std::ranges::count(output_->lines, line)) >= times;
    });
}

} // namespace zuvo::fake_update

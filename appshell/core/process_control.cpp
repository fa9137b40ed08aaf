#include "appshell/core/process_control.hpp"

#include "common/util/os_error.hpp"

#include <cerrno>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace appshell {

namespace {

std::string os_error(std::string_view what) {
    return std::string(what) + ": " + zuvo::os_error_text(errno);
}

// Only the two output streams: flushing every stream would wait on the lock of a
// stream that another thread is blocked reading from, and never end.
void flush_output() {
    std::fflush(stdout);
    std::fflush(stderr);
}

} // namespace

void end_process(int code) {
    flush_output();
    _exit(code);
}

std::expected<std::filesystem::path, std::string> running_program_path() {
    constexpr const char* self = "/proc/self/exe";
    std::string program(4096, '\0');
    const ssize_t length = readlink(self, program.data(), program.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= program.size()) {
        return std::unexpected(os_error("cannot read the program's path"));
    }
    program.resize(static_cast<std::size_t>(length));
    constexpr std::string_view replaced = " (deleted)";
    if (!program.ends_with(replaced)) {
        return std::filesystem::path(std::move(program));
    }
    // The kernel's mark of a file that lost its name, whether or not another link to
    // it remains; only a file that really is called so is the running one.
    struct stat running {};
    struct stat named {};
    if (::stat(self, &running) == 0 && ::stat(program.c_str(), &named) == 0 &&
        running.st_dev == named.st_dev && running.st_ino == named.st_ino) {
        return std::filesystem::path(std::move(program));
    }
    program.resize(program.size() - replaced.size());
    if (::access(program.c_str(), F_OK) != 0) {
        return std::unexpected(fmt::format("the program file {} no longer exists", program));
    }
    return std::filesystem::path(std::move(program));
}

std::expected<ProcessCommandLine, std::string> read_process_command_line() {
    auto program = running_program_path();
    if (!program) {
        return std::unexpected(std::move(program.error()));
    }

    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string raw{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file.eof() && file.fail()) {
        return std::unexpected("cannot read the program's arguments");
    }
    ProcessCommandLine line{program->string(), {}};
    std::size_t start = 0;
    while (start < raw.size()) {
        const auto end = raw.find('\0', start);
        const auto stop = end == std::string::npos ? raw.size() : end;
        line.arguments.push_back(raw.substr(start, stop - start));
        start = stop + 1;
    }
    if (line.arguments.empty()) {
        line.arguments.push_back(line.program);
    }
    return line;
}

std::expected<void, std::string> replace_process_with_new_start() {
    auto line = read_process_command_line();
    if (!line) {
        return std::unexpected("cannot start the program anew: " + line.error());
    }
    std::vector<char*> argv;
    for (auto& argument : line->arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // Sockets and files of this run (the display, the session bus, the daemon
    // link) must not outlive it in the new one.
    (void)close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    flush_output();
    execv(line->program.c_str(), argv.data());
    return std::unexpected(os_error("cannot start the program anew"));
}

} // namespace appshell

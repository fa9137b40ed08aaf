/*
 * Starts a program with posix_spawn, with no shell, and collects its output and how it ended.
 * Standard input comes from /dev/null, and standard output and error go into two fresh pipes.
 * Every other descriptor is closed in the child. Once the spawn succeeds, the parent drops its
 * write ends, reads both pipes until both close, and only then reaps the child. The helper types
 * own the posix_spawn objects, so each error return cleans them up.
 */
#include "appshell/plugins/shell/child_process.hpp"

#include "common/util/os_error.hpp"
#include "common/util/unique_fd.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

// The caller's own environment, passed unchanged to the child.
extern char** environ;

namespace appshell {
namespace {

struct Pipe {
    zuvo::UniqueFd read;
    zuvo::UniqueFd write;
};

std::expected<Pipe, int> make_pipe() {
    int ends[2];
    // The ends are close-on-exec so they never leak into other programs. The child still gets
    // them, because the copies that dup2 makes at descriptors 1 and 2 do not carry the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return std::unexpected(errno);
    }
    return Pipe{zuvo::UniqueFd(ends[0]), zuvo::UniqueFd(ends[1])};
}

class SpawnActions {
  public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

// Signal dispositions and mask as a freshly started program expects them, whatever the
// spawning thread had.
class SpawnAttributes {
  public:
    SpawnAttributes() {
        ::posix_spawnattr_init(&attributes_);
        // An empty mask, so the child starts with no signal blocked.
        sigset_t none;
        ::sigemptyset(&none);
        // The standard signals; the real-time ones above them include the C library's own.
        sigset_t standard;
        ::sigemptyset(&standard);
        for (int signal = 1; signal < 32; ++signal) {
            ::sigaddset(&standard, signal);
        }
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setsigdefault(&attributes_, &standard);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
};

// Reads both pipes to their end, keeping at most `max_output` bytes of each.
void drain(Pipe& out, Pipe& err, ChildOutcome& outcome) {
    // Both pipes are polled together because the child may block on a full stderr pipe while we
    // wait on stdout, and reading one pipe to its end first could then stall forever.
    std::array<pollfd, 2> fds{pollfd{out.read.get(), POLLIN, 0}, pollfd{err.read.get(), POLLIN, 0}};
    std::array<std::string*, 2> sinks{&outcome.stdout_bytes, &outcome.stderr_bytes};
    char buffer[16 * 1024];
    int open = 2;
    while (open > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Any poll failure other than an interruption ends draining, and the output read so
            // far is kept.
            return;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // A closed slot holds -1, which poll ignores.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // Zero means every writer has closed the pipe, and an error also ends that pipe.
            // Either way it stops being watched.
            if (got <= 0) {
                fds[i].fd = -1;
                --open;
                continue;
            }
            std::string& sink = *sinks[i];
            // For example, with 1048000 bytes already kept and 16384 just read, room is 576 and
            // only those bytes are appended. Once room is 0, reading continues but the bytes are
            // dropped, so the child never blocks on a full pipe.
            std::size_t room = max_output - std::min(max_output, sink.size());
            sink.append(buffer, std::min(room, static_cast<std::size_t>(got)));
        }
    }
}

} // namespace

std::expected<ChildOutcome, std::string> run_child(const std::filesystem::path& program,
                                                   const std::vector<std::string>& args) {
    auto failed = [&](int error) {
        return std::unexpected(
            fmt::format("failed to start {}: {}", program.string(), zuvo::os_error_text(error)));
    };
    auto out = make_pipe();
    if (!out) {
        return failed(out.error());
    }
    auto err = make_pipe();
    if (!err) {
        return failed(err.error());
    }
    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), out->write.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.get(), err->write.get(), STDERR_FILENO);
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

    std::string path = program.string();
    std::vector<char*> argv;
    argv.push_back(path.data());
    // A copy is made because argv needs mutable char pointers, and it must outlive the spawn call.
    std::vector<std::string> owned(args);
    for (auto& arg : owned) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    pid_t pid = 0;
    if (int error = ::posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), argv.data(),
                                  environ);
        error != 0) {
        return failed(error);
    }
    // Without this, the parent would hold a writer of its own, read would never see end of file,
    // and drain would block forever.
    out->write.reset();
    err->write.reset();

    ChildOutcome outcome;
    drain(*out, *err, outcome);
    int status = 0;
    // The child is reaped only after its output is drained, retrying when interrupted.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::unexpected(
                fmt::format("failed to wait for {}: {}", path, zuvo::os_error_text(errno)));
        }
    }
    // An exit status of 3 gives a code of 3, and death by signal 9 gives a signal of 9.
    if (WIFEXITED(status)) {
        outcome.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

} // namespace appshell

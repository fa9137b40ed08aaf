// The headless command runner as a program: its one-shot and line modes
// against the fake daemon, the order of events and answers on its output,
// its help and its exit codes.

#include "tools/fake-daemon/fake_daemon_process.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs the runner as a separate program for each case through run_invoke. run_invoke spawns it
// with its three standard streams on pipes, writes the whole input at once and closes it, then
// gathers stdout and stderr until both end or 60 s pass. The Invoke fixture starts a fake daemon
// for each test and points the runner's pipe folder at that daemon's directory, with a data folder
// inside it. The daemon's must calls then report the last request it received, or its state. Lines
// are compared exactly in one-shot mode and after sorting in line mode, where answers come in the
// order commands finish.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using zuvo::fake_daemon::FakeDaemonProcess;

// The outcome of one run; exit_code stays -1 when the runner never started or did not exit
// normally.
struct Run {
    int exit_code = -1;
    std::string out;
    std::string err;

    // Splits out on newlines; getline drops the separators, and a final newline produces no empty
    // last line.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream stream(out);
        for (std::string line; std::getline(stream, line);) {
            result.push_back(line);
        }
        return result;
    }
};

// Runs the runner with `arguments`, feeds it `input` and collects its output;
// ends it when it runs for longer than 60 s.
Run run_invoke(std::vector<std::string> arguments, const std::string& input = "") {
    // The runner's path becomes argv[0] and is also the file posix_spawn runs.
    arguments.insert(arguments.begin(), ZUVO_INVOKE_PATH);
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        // argv points into the strings of arguments, which is why they are taken by value and kept
        // alive through the spawn.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
        ADD_FAILURE() << "pipe: " << errno;
        // The empty Run returned reports exit_code -1.
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child first gets the pipe ends as its standard streams and then closes every original
    // descriptor, so it holds no copy of its input's write end, which would keep its stdin from
    // ever ending.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The parent's ends were closed above, so only the child holds the pipes' other ends.
    if (spawned != 0) {
        ADD_FAILURE() << "posix_spawn: " << spawned;
        return {};
    }
    // The input is small enough for the pipe's buffer.
    if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) {
        // A write failure is recorded, but the run still goes on and is collected.
        ADD_FAILURE() << "write: " << errno;
    }
    ::close(in[1]);

    // The input is closed by now, so line mode sees its end and the runner can finish.
    Run run;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Both output pipes are polled together, so a full stderr can't stall the runner while stdout
    // is being read.
    std::array<pollfd, 2> ready = {{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        // The 100 ms timeout lets the deadline be checked again; a timeout or a poll error just
        // loops.
        if (::poll(ready.data(), ready.size(), 100) <= 0) {
            continue;
        }
        for (auto& stream : ready) {
            // A closed stream has fd -1, which poll ignores, and it is skipped here.
            if (stream.fd < 0 || stream.revents == 0) {
                continue;
            }
            std::array<char, 4096> chunk;
            const auto n = ::read(stream.fd, chunk.data(), chunk.size());
            // End of file or a read error closes that stream; the loop ends once both streams are
            // closed.
            if (n <= 0) {
                ::close(stream.fd);
                stream.fd = -1;
                --open;
                continue;
            }
            (stream.fd == out[0] ? run.out : run.err).append(chunk.data(), static_cast<size_t>(n));
        }
    }
    // Still open after 60 s: the runner is killed, so the waitpid below can't block forever.
    if (open > 0) {
        ADD_FAILURE() << "the runner did not finish";
        ::kill(pid, SIGKILL);
        for (auto& stream : ready) {
            if (stream.fd >= 0) {
                ::close(stream.fd);
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal, including that SIGKILL, gives -1.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Throws, so a daemon that fails to start fails the fixture's construction and, with it, the test.
FakeDaemonProcess start_daemon() {
    auto daemon = FakeDaemonProcess::start();
    if (!daemon) {
        throw std::runtime_error(daemon.error());
    }
    return std::move(*daemon);
}

// Matches the connection event up to its timestamp, whose value differs on every run.
bool is_connection_event(const std::string& line, bool connected) {
    return line.starts_with(
        std::string(R"({"event":"vpn-daemon-connection","payload":{"connected":)") +
        (connected ? "true" : "false") + R"(,"timestamp":")");
}

class Invoke : public ::testing::Test {
  protected:
    // Members initialise in declaration order, so daemon exists before data takes its directory.
    FakeDaemonProcess daemon = start_daemon();
    std::filesystem::path data = daemon.directory() / "data";

    std::vector<std::string> options() const {
        return {"--pipe-dir", daemon.directory().native(), "--data-dir", data.native()};
    }
    std::vector<std::string> options(std::vector<std::string> more) const {
        auto all = options();
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
};

TEST_F(Invoke, OneCommandPrintsTheConnectionEventsThenItsAnswer) {
    const auto run = run_invoke(options({"vpn_get_daemon_version"}));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const auto lines = run.lines();
    // Four lines in this order: a disconnected event, a connected event, the status snapshot, and
    // the answer last.
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_TRUE(is_connection_event(lines[0], false)) << lines[0];
    EXPECT_TRUE(is_connection_event(lines[1], true)) << lines[1];
    EXPECT_EQ(lines[2],
              R"({"event":"vpn-status-sync","payload":{"state":"Disconnected","error":null,)"
              R"("connected_at":null,"endpoint":null,"last_handshake":null,"tx_bytes":null,)"
              R"("rx_bytes":null,"tx_bandwidth":null,"rx_bandwidth":null}})");
    // A one-shot answer carries no id.
    EXPECT_EQ(lines[3], R"({"ok":"0.9.0"})");
}

// name becomes the test's name suffix through the instantiation's name generator.
struct OneShot {
    const char* name;
    std::vector<std::string> command;
    const char* answer;
    // What the daemon received last; nullptr: nothing but the client's first
    // status request, which may still be on its way when the runner exits.
    const char* request;
};

class InvokeOneShot : public Invoke, public ::testing::WithParamInterface<OneShot> {};

TEST_P(InvokeOneShot, AnswersOnTheLastLine) {
    const auto run = run_invoke(options(GetParam().command));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const auto lines = run.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), GetParam().answer);
    // last reports the daemon's most recent request, or none.
    const auto last = daemon.must("last");
    if (GetParam().request) {
        EXPECT_EQ(last, GetParam().request);
    } else {
        EXPECT_TRUE(last == "none" || last == "GetStatus") << last;
    }
}

// Each case names its command words, the exact last output line, and the daemon request it should
// cause; refused and unknown commands fail in the runner itself.
INSTANTIATE_TEST_SUITE_P(
    Commands, InvokeOneShot,
    ::testing::Values(
        OneShot{"with_arguments",
                {"vpn_set_allow_local_network", R"({"allow":true})"},
                R"({"ok":null})",
                "SetAllowLocalNetwork allow=true"},
        OneShot{"refused_argument",
                {"vpn_get_daemon_logs", R"({"count":-1})"},
                R"({"err":"invalid args `count` for command `vpn_get_daemon_logs`: invalid value: )"
                R"(integer `-1`, expected u32"})",
                nullptr},
        OneShot{"not_a_command",
                {"vpn_get_version"},
                R"({"err":"Command vpn_get_version not found"})",
                nullptr},
        OneShot{
            "a_daemon_refusal", {"vpn_connect"}, R"({"err":"No configuration set"})", "Connect"},
        OneShot{"inline_command", {"vpn_get_app_version"}, R"({"ok":"0.9.0"})", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Every line starts at once, so answers come in the order the commands finish; each
// carries its line's "id" when the line had one.
TEST_F(Invoke, LinesModeAnswersEveryLineUntilTheInputEnds) {
    // The lines cover an integer id, a blank line that gets no answer, a string id, an array id,
    // text that is not JSON, a non-string cmd, a missing cmd, and missing required args.
    const auto run = run_invoke(options(), "{\"cmd\":\"vpn_get_daemon_version\",\"id\":1}\n"
                                           "\n"
                                           "{\"cmd\":\"vpn_set_dns_filters\",\"args\":{\"filters\":"
                                           "{\"ads\":true}},\"id\":\"filters\"}\n"
                                           "{\"id\":[3],\"cmd\":\"vpn_get_app_version\"}\n"
                                           "not json\n"
                                           "{\"cmd\":5}\n"
                                           "{\"args\":{}}\n"
                                           "{\"cmd\":\"vpn_set_allow_local_network\"}\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    auto lines = run.lines();
    // The connection events come first; the status snapshot may follow an inline answer.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(is_connection_event(lines[0], false));
    EXPECT_TRUE(is_connection_event(lines[1], true));
    // With the two events removed, what remains is the snapshot and seven answers in any order.
    lines.erase(lines.begin(), lines.begin() + 2);
    // The snapshot can appear anywhere among the answers, so it is found by prefix and removed.
    const auto snapshot = std::ranges::find_if(
        lines, [](const auto& line) { return line.starts_with(R"({"event":"vpn-status-sync",)"); });
    ASSERT_NE(snapshot, lines.end());
    lines.erase(snapshot);
    // Lines that gave no id are answered without one; a missing cmd gets the same error as a
    // non-string one.
    std::vector<std::string> answers = {
        R"({"id":1,"ok":"0.9.0"})",
        R"({"id":"filters","ok":null})",
        R"({"id":[3],"ok":"0.9.0"})",
        R"({"err":"invalid request line: expected {\"cmd\":NAME,\"args\":{...}}"})",
        R"({"err":"invalid request line: \"cmd\" must be a string"})",
        R"({"err":"invalid request line: \"cmd\" must be a string"})",
        R"({"err":"invalid args `allow` for command `vpn_set_allow_local_network`: command )"
        R"(vpn_set_allow_local_network missing required key allow"})",
    };
    // Sorting both sides compares the answers as a multiset of lines.
    std::ranges::sort(lines);
    std::ranges::sort(answers);
    EXPECT_EQ(lines, answers);
    // The filters request must have reached the daemon, with ads as the enabled filter.
    EXPECT_TRUE(daemon.must("state").ends_with("dns_filters=ads")) << daemon.must("state");
}

TEST(InvokeWithoutADaemon, AnswersNotConnectedAfterTheFirstAttemptFailed) {
    // The process id keeps this folder apart from those of other test processes running at the
    // same time.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("zuvo-invoke-no-daemon-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto run = run_invoke({"--pipe-dir", folder.native(), "--data-dir",
                                 (folder / "data").native(), "vpn_get_status"});
    // Removed before the checks, so a failed assertion leaves nothing behind.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const auto lines = run.lines();
    // No daemon listens in a fresh pipe folder, so both connection events report disconnected and
    // the command fails.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_TRUE(is_connection_event(lines[0], false));
    EXPECT_TRUE(is_connection_event(lines[1], false));
    EXPECT_EQ(lines[2], R"({"err":"Daemon not connected"})");
}

// on_standard_output says which stream should carry the usage text; the other must stay empty.
struct Usage {
    const char* name;
    std::vector<std::string> arguments;
    int exit_code;
    bool on_standard_output;
};

class InvokeUsage : public ::testing::TestWithParam<Usage> {};

TEST_P(InvokeUsage, PrintsTheUsageAndExits) {
    const auto run = run_invoke(GetParam().arguments);
    EXPECT_EQ(run.exit_code, GetParam().exit_code);
    const auto& shown = GetParam().on_standard_output ? run.out : run.err;
    EXPECT_TRUE(shown.starts_with(
        "usage: invoke [--pipe-dir DIR] [--data-dir DIR] [--update-url URL] [CMD [ARGS-JSON]]"))
        << shown;
    // The exit-status line must appear somewhere in the same usage text.
    EXPECT_NE(shown.find("Exit status: 0 once every command was answered, 2 on a usage error."),
              std::string::npos);
    EXPECT_EQ((GetParam().on_standard_output ? run.err : run.out), "");
}

// --help wins even after a command, while an unknown option, an option missing its value, and
// three positional words are usage errors with code 2.
INSTANTIATE_TEST_SUITE_P(
    Arguments, InvokeUsage,
    ::testing::Values(Usage{"help", {"--help"}, 0, true},
                      Usage{"help_after_a_command", {"vpn_connect", "--help"}, 0, true},
                      Usage{"unknown_option", {"--verbose", "vpn_connect"}, 2, false},
                      Usage{"option_without_value", {"--pipe-dir"}, 2, false},
                      Usage{"three_words", {"vpn_connect", "{}", "{}"}, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

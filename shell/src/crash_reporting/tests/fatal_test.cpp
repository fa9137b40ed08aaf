// A fatal error in a real process: the event reaches the sink before the process
// ends with exit code 101, and the exit never waits long on an absent service.
#include "common/json/reader.hpp"
#include "tools/crash-sink/crash_sink.hpp"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using zuvo::crash_sink::CrashSink;
using namespace std::chrono_literals;

struct Exit {
    int code = -1;
    std::string error_output;
    std::chrono::steady_clock::duration took{};
};

// Runs the child with the given address and message and extra environment entries.
Exit run_child(const std::string& dsn, const std::string& message,
               std::vector<std::string> extra_environment = {}, std::string where = "main") {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        if (!text.starts_with("SENTRY_") && !text.starts_with("HTTP_PROXY=") &&
            !text.starts_with("http_proxy=")) {
            environment.emplace_back(text);
        }
    }
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = ZUVO_FATAL_CHILD;
    std::string address = dsn;
    std::string text = message;
    std::vector<char*> argv{program.data(), address.data(), text.data(), where.data(), nullptr};

    int pipe_fds[2];
    EXPECT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    Exit exit;
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        return exit;
    }
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
        exit.error_output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    exit.took = std::chrono::steady_clock::now() - started;
    exit.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return exit;
}

std::string text_at(const zuvo::json::Value& object, std::string_view key) {
    const zuvo::json::Value* value = object.find(key);
    return value != nullptr && value->if_string() ? *value->if_string() : "<absent>";
}

class FatalErrorOnAThread : public ::testing::TestWithParam<const char*> {};

TEST_P(FatalErrorOnAThread, IsCapturedBeforeTheProcessEndsWith101) {
    CrashSink sink;
    const Exit exit =
        run_child(sink.dsn(), "Failed to create HTTP client: no TLS",
                  {"SENTRY_RELEASE=other@2.0", "SENTRY_ENVIRONMENT=staging"}, GetParam());
    EXPECT_EQ(exit.code, 101);
    EXPECT_TRUE(exit.error_output.ends_with("Failed to create HTTP client: no TLS\n"))
        << exit.error_output;

    // Captured before the exit: all that arrives has arrived by now.
    const auto received = sink.received();
    ASSERT_EQ(received.size(), 1u);
    ASSERT_TRUE(received[0].envelope) << received[0].envelope.error();
    ASSERT_EQ(received[0].envelope->items.size(), 1u);
    auto event = zuvo::json::parse_value(received[0].envelope->items[0].payload);
    ASSERT_TRUE(event);
    EXPECT_EQ(text_at(*event, "level"), "fatal");
    EXPECT_EQ(text_at(*event, "release"), "zuvo@0.9.0");
    EXPECT_EQ(text_at(*event, "environment"), "production");
    EXPECT_EQ(text_at(*event->find("message"), "formatted"),
              "Failed to create HTTP client: no TLS");
}

// The main thread (start-up) and a task of a runtime (a command), which runs the
// report's own loop inside the runtime's.
INSTANTIATE_TEST_SUITE_P(Threads, FatalErrorOnAThread, ::testing::Values("main", "task"),
                         [](const auto& info) { return std::string(info.param); });

TEST(FatalError, WithAnEmptyAddressNothingIsSent) {
    CrashSink sink;
    // The sink's address, where nothing must arrive, stands nowhere in the child's
    // settings or environment.
    const Exit exit = run_child("", "OTA manager already initialized");
    EXPECT_EQ(exit.code, 101);
    EXPECT_TRUE(exit.error_output.ends_with("OTA manager already initialized\n"));
    EXPECT_TRUE(sink.received().empty());
}

TEST(FatalError, ServiceThatNeverAnswersDoesNotHoldUpTheExit) {
    CrashSink sink(CrashSink::Mode::stall);
    const Exit exit = run_child(sink.dsn(), "Failed building the Runtime");
    EXPECT_EQ(exit.code, 101);
    EXPECT_TRUE(exit.error_output.ends_with("Failed building the Runtime\n"));
    // The flush bound is a few seconds; anything near a minute would be a hang.
    EXPECT_LT(exit.took, 30s);
    EXPECT_EQ(sink.received().size(), 1u);
}

} // namespace

// scripts/run as a user starts it with no VPN service installed: the loopback build
// against the stand-ins the script starts itself, under Xvfb with the test's tray
// host as the desktop's panel. However the client ends (quit from the tray, Ctrl-C,
// a crash), the script ends and leaves no process behind.
#include "shell/src/main/tests/road/page_report.hpp"
#include "shell/src/main/tests/road/patience.hpp"
#include "shell/src/main/tests/road/processes.hpp"
#include "tools/tray-host/test_tray_host.hpp"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using zuvo::road::eventually;
using zuvo::road::patience;
using zuvo::road::TrayRow;
using zuvo::tools::TestTrayHost;

// scripts/run in a process group of its own, as a terminal runs a command, with its
// output in a file and `mark` ("NAME=VALUE") in its environment.
class RunScript {
  public:
    RunScript(const std::filesystem::path& output, const std::string& mark) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        char* const argv[] = {const_cast<char*>(ZUVO_RUN_SCRIPT), const_cast<char*>("--use-build"),
                              const_cast<char*>(ZUVO_BUILD_DIR), nullptr};
        std::vector<char*> environment{const_cast<char*>(mark.c_str())};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            environment.push_back(*variable);
        }
        environment.push_back(nullptr);
        started_ = posix_spawn(&pid_, ZUVO_RUN_SCRIPT, &actions, &attributes, argv,
                               environment.data()) == 0;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunScript() {
        if (started_ && !status_) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    RunScript(const RunScript&) = delete;
    RunScript& operator=(const RunScript&) = delete;

    bool started() const { return started_; }
    pid_t pid() const { return pid_; }
    // Its wait status once it has ended.
    std::optional<int> status() {
        int status = 0;
        if (started_ && !status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
        }
        return status_;
    }

  private:
    pid_t pid_ = 0;
    bool started_ = false;
    std::optional<int> status_;
};

std::string read_file(const std::filesystem::path& file) {
    std::ifstream input(file);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

// The client among the script's processes.
std::optional<pid_t> client_of(pid_t script) {
    for (const auto pid : zuvo::road::descendants(script)) {
        if (zuvo::road::program_of(pid) == ZUVO_CLIENT_PATH) {
            return pid;
        }
    }
    return std::nullopt;
}

struct Ending {
    std::string name;
    // Ends the run; whether the script is to end with status 0.
    std::function<void(pid_t script, const TestTrayHost&, const zuvo::tools::TrayItemRef&)> end;
    bool clean;
};

class DemoRun : public ::testing::TestWithParam<Ending> {};

TEST_P(DemoRun, ConnectsThroughTheTrayAndLeavesNoProcessWhenTheClientEnds) {
    const auto output = std::filesystem::temp_directory_path() /
                        ("zuvo-demo-run-" + std::to_string(getpid()) + ".log");
    auto host = TestTrayHost::start();
    ASSERT_TRUE(host) << host.error();

    // Whatever the run starts, and whatever that starts, carries the mark.
    const auto mark = "ZUVO_DEMO_RUN_TEST=" + std::to_string(getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
    RunScript run(output, mark);
    ASSERT_TRUE(run.started());
    // Up to the tray, or the script's end when a stand-in could not start.
    ASSERT_TRUE(eventually([&] { return !(*host)->items().empty() || run.status(); }));
    ASSERT_FALSE(run.status()) << read_file(output);
    const auto item = (*host)->wait_for_item(patience);
    ASSERT_TRUE(item) << "no tray came up:\n" << read_file(output);
    const auto report = [&] { return zuvo::road::read_page_report(**host, *item); };
    ASSERT_TRUE(eventually([&] { return report().connect_label.starts_with("Connect to "); }))
        << report().connect_label << "\n"
        << read_file(output);
    // A click finds the menu whole, also while the page refreshes its texts.
    ASSERT_TRUE(
        eventually([&] { return zuvo::road::click_tray(**host, *item, TrayRow::connect); }));
    ASSERT_TRUE(eventually([&] { return report().state() == "connected"; }))
        << report().tooltip << "\n"
        << read_file(output);

    const auto line = read_file(output);
    EXPECT_NE(line.find("demo against local stand-ins"), std::string::npos) << line;
    EXPECT_NE(line.find(std::string(ZUVO_BUILD_DIR) + "/run/"), std::string::npos) << line;

    // The stand-ins, the client and the client's web processes.
    EXPECT_GE(zuvo::road::descendants(run.pid()).size(), 6u);
    ASSERT_TRUE(client_of(run.pid()));
    GetParam().end(run.pid(), **host, *item);
    ASSERT_TRUE(eventually([&] { return run.status().has_value(); })) << read_file(output);
    const auto status = *run.status();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (GetParam().clean) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(output);
    } else {
        EXPECT_NE(WEXITSTATUS(status), 0);
    }
    std::set<pid_t> left;
    EXPECT_TRUE(eventually([&] {
        left = zuvo::road::processes_with(mark);
        return left.empty();
    })) << left.size()
        << " of its processes remain, the first " << zuvo::road::program_of(*left.begin());
    std::filesystem::remove(output);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, DemoRun,
    ::testing::Values(
        Ending{"QuitFromTheTray",
               [](pid_t, const TestTrayHost& host, const zuvo::tools::TrayItemRef& item) {
                   ASSERT_TRUE(eventually([&] {
                       return zuvo::road::click_tray(host, item, TrayRow::quit);
                   })) << zuvo::road::tray_menu_problem(host, item);
               },
               true},
        // A terminal's Ctrl-C goes to every process of the foreground group.
        Ending{"CtrlC", [](pid_t script, const auto&, const auto&) { ::kill(-script, SIGINT); },
               false},
        Ending{"ClientCrash",
               [](pid_t script, const auto&, const auto&) { ::kill(*client_of(script), SIGKILL); },
               false}),
    [](const auto& info) { return info.param.name; });

} // namespace

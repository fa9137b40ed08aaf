// scripts/run as a user starts it with no VPN service installed: the loopback build
// against the stand-ins the script starts itself, under Xvfb with the test's tray
// host as the desktop's panel. However the client ends (quit from the tray, Ctrl-C,
// a crash), the script ends and leaves no process behind.
#include "shell/src/main/tests/client_program.hpp"
#include "shell/src/main/tests/road/page_report.hpp"
#include "shell/src/main/tests/road/patience.hpp"
#include "shell/src/main/tests/road/processes.hpp"
#include "tools/tray-host/test_tray_host.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using zuvo::road::eventually;
using zuvo::road::patience;
using zuvo::road::TrayRow;
using zuvo::testing::ChildProgram;
using zuvo::tools::TestTrayHost;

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
    // scripts/run as a terminal starts it, its output in a file.
    ChildProgram run({.command = {ZUVO_RUN_SCRIPT, "--use-build", ZUVO_BUILD_DIR},
                      .environment_changes = {mark},
                      .error_file = output,
                      .output_too = true,
                      .own_group = true});
    ASSERT_TRUE(run.started());
    // Up to the tray, or the script's end when a stand-in could not start.
    ASSERT_TRUE(eventually([&] { return !(*host)->items().empty() || !run.running(); }));
    ASSERT_TRUE(run.running()) << read_file(output);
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
    ASSERT_TRUE(eventually([&] { return !run.running(); })) << read_file(output);
    ASSERT_NE(run.exit_code(), -1) << "ended by a signal";
    if (GetParam().clean) {
        EXPECT_EQ(run.exit_code(), 0) << read_file(output);
    } else {
        EXPECT_NE(run.exit_code(), 0);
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
                   ASSERT_TRUE(zuvo::road::quit_through_tray(host, item))
                       << zuvo::road::tray_menu_problem(host, item);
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

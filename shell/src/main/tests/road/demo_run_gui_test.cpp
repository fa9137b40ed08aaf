// scripts/run as a user starts it with no VPN service installed: the loopback build
// against the stand-ins the script starts itself, under Xvfb with the test's tray
// host as the desktop's panel and a keyring on the session bus. However the run ends
// (quit from the tray, Ctrl-C, a hang-up, SIGTERM, a crashed client, a killed script),
// nothing of it is left 10 s later and the script's status says how it ended; every
// run starts as a first run and leaves nothing outside the build; a second run while
// the demo runs brings its window forward and builds nothing.
#include "shell/src/main/tests/client_program.hpp"
#include "shell/src/main/tests/process.hpp"
#include "shell/src/main/tests/road/page_report.hpp"
#include "shell/src/main/tests/road/patience.hpp"
#include "shell/src/main/tests/road/processes.hpp"
#include "tools/tray-host/test_tray_host.hpp"
#include "zuvo_build_settings.hpp"

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <libsecret/secret.h>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// After the test headers: Xlib defines macros such as None.
#include "shell/src/main/tests/close_request.hpp"

#include <X11/Xlib.h>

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

// scripts/run on the test build as a terminal starts it, its output in `output`.
zuvo::testing::Launch demo_run(const std::filesystem::path& output,
                               std::vector<std::string> environment_changes = {}) {
    return {.command = {ZUVO_RUN_SCRIPT, "--use-build", ZUVO_BUILD_DIR},
            .environment_changes = std::move(environment_changes),
            .error_file = output,
            .output_too = true,
            .own_group = true};
}

// The process of `program` among the script's processes.
std::optional<pid_t> process_of(pid_t script, const std::filesystem::path& program) {
    for (const auto pid : zuvo::road::descendants(script)) {
        if (zuvo::road::program_of(pid) == program) {
            return pid;
        }
    }
    return std::nullopt;
}

std::optional<pid_t> client_of(pid_t script) {
    return process_of(script, ZUVO_CLIENT_PATH);
}

// Kills the stand-ins and waits until the script has reaped them, so that they are gone
// by the time the script stops what it started.
void end_the_stand_ins(pid_t script) {
    for (const char* program :
         {"fake-daemon/fake-daemon", "fake-account-service/fake-account-service",
          "speedtest-server/speedtest-server", "fake-update-server/fake-update-server"}) {
        const auto stand_in =
            process_of(script, std::filesystem::path(ZUVO_BUILD_DIR) / "tools" / program);
        ASSERT_TRUE(stand_in) << "no " << program << " among the run's processes";
        ::kill(*stand_in, SIGKILL);
        ASSERT_TRUE(eventually(
            [&] { return !std::filesystem::exists("/proc/" + std::to_string(*stand_in)); }));
    }
}

struct Ending {
    std::string name;
    // Ends the run.
    std::function<void(pid_t script, const TestTrayHost&, const zuvo::tools::TrayItemRef&)> end;
    // The script's exit status, or -1 when `signal` killed it.
    int status;
    int signal = 0;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

// How long whatever a run started may outlive its end.
constexpr auto run_leftover_bound = std::chrono::seconds(10);

class DemoRun : public ::testing::TestWithParam<Ending> {};

TEST_P(DemoRun, ConnectsThroughTheTrayAndLeavesNoProcessWhenTheClientEnds) {
    const auto output = std::filesystem::temp_directory_path() /
                        ("zuvo-demo-run-" + std::to_string(getpid()) + ".log");
    auto host = TestTrayHost::start();
    ASSERT_TRUE(host) << host.error();

    // Whatever the run starts, and whatever that starts, carries the mark.
    const auto mark = "ZUVO_DEMO_RUN_TEST=" + std::to_string(getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ChildProgram run(demo_run(output, {mark}));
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
    EXPECT_NE(line.find("end it with the tray's Quit, or Ctrl-C in this terminal"),
              std::string::npos)
        << line;

    // The stand-ins, the client and the client's web processes.
    EXPECT_GE(zuvo::road::descendants(run.pid()).size(), 6u);
    ASSERT_TRUE(client_of(run.pid()));
    GetParam().end(run.pid(), **host, *item);
    std::set<pid_t> left;
    EXPECT_TRUE(zuvo::road::within(run_leftover_bound,
                                   [&] {
                                       left = zuvo::road::processes_with(mark);
                                       return left.empty();
                                   }))
        << left.size() << " of its processes remain, the first "
        << zuvo::road::program_of(*left.begin());
    ASSERT_TRUE(eventually([&] { return !run.running(); })) << read_file(output);
    EXPECT_EQ(run.exit_code(), GetParam().status) << read_file(output);
    EXPECT_EQ(run.end_signal(), GetParam().signal);
    // What a failed case left would hold the next case's ports.
    for (const auto pid : zuvo::road::processes_with(mark)) {
        ::kill(pid, SIGKILL);
    }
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
               0},
        // A terminal's Ctrl-C and its hang-up go to every process of the foreground group.
        Ending{"CtrlC", [](pid_t script, const auto&, const auto&) { ::kill(-script, SIGINT); },
               130},
        // The clean-up stops what is left and still ends with the signal's status.
        Ending{"CtrlCAfterTheStandInsEnded",
               [](pid_t script, const auto&, const auto&) {
                   ASSERT_NO_FATAL_FAILURE(end_the_stand_ins(script));
                   ::kill(-script, SIGINT);
               },
               130},
        Ending{"HangUp", [](pid_t script, const auto&, const auto&) { ::kill(-script, SIGHUP); },
               129},
        Ending{"Terminate", [](pid_t script, const auto&, const auto&) { ::kill(script, SIGTERM); },
               143},
        // The script ends with the client's status, as the shell tells it.
        Ending{"ClientCrash",
               [](pid_t script, const auto&, const auto&) { ::kill(*client_of(script), SIGKILL); },
               128 + SIGKILL},
        // No clean-up of the script's own runs: the kernel ends what it started.
        Ending{"ScriptKilled",
               [](pid_t script, const auto&, const auto&) { ::kill(script, SIGKILL); }, -1,
               SIGKILL}),
    [](const auto& info) { return info.param.name; });

// The windows of the screen from the bottom of the stack to its top.
std::vector<Window> stacking(Display* display) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> order;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        order.assign(children, children + count);
        XFree(children);
    }
    return order;
}

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// A checkout of its own holding a copy of scripts/run, whose demo build folder is the
// test's build and whose scripts/build only notes that it was called.
struct SecondCheckout {
    std::filesystem::path top;
    std::filesystem::path build_called;
};

SecondCheckout second_checkout(const std::filesystem::path& top) {
    std::filesystem::remove_all(top);
    std::filesystem::create_directories(top / "scripts");
    std::filesystem::create_directories(top / "build");
    std::filesystem::copy_file(ZUVO_RUN_SCRIPT, top / "scripts" / "run");
    const auto called = top / "build-called";
    std::ofstream(top / "scripts" / "build")
        << "#!/bin/sh\necho \"$@\" >>'" << called.string() << "'\nexit 1\n";
    std::filesystem::permissions(top / "scripts" / "build", std::filesystem::perms::owner_all);
    std::filesystem::create_directory_symlink(ZUVO_BUILD_DIR, top / "build" / "demo");
    return {top, called};
}

// A user who closed the demo's window (it hides) and has other windows over its place
// runs scripts/run again: it builds nothing, brings the window forward on top of them,
// and ends at once with 0; the demo goes on.
TEST(DemoRunAgain, BringsTheHiddenWindowForwardWithoutBuilding) {
    const auto output = std::filesystem::temp_directory_path() /
                        ("zuvo-demo-again-" + std::to_string(getpid()) + ".log");
    auto host = TestTrayHost::start();
    ASSERT_TRUE(host) << host.error();
    ChildProgram run(demo_run(output));
    ASSERT_TRUE(run.started());
    const auto item = (*host)->wait_for_item(patience);
    ASSERT_TRUE(item) << "no tray came up:\n" << read_file(output);
    const auto found = zuvo::testing::find_visible_window("ZUVO", patience);
    ASSERT_FALSE(found.empty()) << "no window named ZUVO";
    const Window window = std::stoul(found);

    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(display, nullptr);
    zuvo::testing::request_close(display.get(), window);
    ASSERT_TRUE(eventually([&] { return !viewable(display.get(), window); }))
        << "closing did not hide the window";
    // Another program's window over the whole screen.
    const Window cover = XCreateSimpleWindow(display.get(), DefaultRootWindow(display.get()), 0, 0,
                                             DisplayWidth(display.get(), 0),
                                             DisplayHeight(display.get(), 0), 0, 0, 0);
    XMapRaised(display.get(), cover);
    XSync(display.get(), False);
    ASSERT_TRUE(eventually([&] { return viewable(display.get(), cover); }));

    const auto checkout = second_checkout(std::filesystem::temp_directory_path() /
                                          ("zuvo-second-checkout-" + std::to_string(getpid())));
    const auto started = std::chrono::steady_clock::now();
    const auto again = zuvo::testing::run_command(
        "timeout 120 '" + (checkout.top / "scripts" / "run").string() + "' --demo 2>&1 </dev/null");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    std::cout << "the second run took " << took.count() << " ms\n";
    EXPECT_EQ(again.exit_code, 0) << again.output;
    EXPECT_LT(took, std::chrono::seconds(20)) << again.output;
    EXPECT_FALSE(std::filesystem::exists(checkout.build_called))
        << "it built: " << read_file(checkout.build_called);
    EXPECT_NE(again.output.find("its window is brought forward"), std::string::npos)
        << again.output;

    EXPECT_TRUE(eventually([&] { return viewable(display.get(), window); }))
        << "the window was not shown again";
    EXPECT_TRUE(eventually([&] {
        const auto order = stacking(display.get());
        const auto at = [&](Window w) { return std::ranges::find(order, w) - order.begin(); };
        return at(window) > at(cover);
    })) << "the window is not on top";
    EXPECT_TRUE(run.running()) << read_file(output);

    XDestroyWindow(display.get(), cover);
    XSync(display.get(), False);
    ASSERT_TRUE(zuvo::road::quit_through_tray(**host, *item))
        << zuvo::road::tray_menu_problem(**host, *item);
    ASSERT_TRUE(eventually([&] { return !run.running(); })) << read_file(output);
    EXPECT_EQ(run.exit_code(), 0) << read_file(output);
    std::filesystem::remove_all(checkout.top);
    std::filesystem::remove(output);
}

// The fake account service's request log: method, path and whether a token came.
struct AccountRequest {
    std::string method;
    std::string path;
    bool token = false;
};

std::vector<AccountRequest> account_requests() {
    const auto answer = zuvo::testing::run_command("curl -s --max-time 10 " +
                                                   std::string(zuvo::build_settings::website_url) +
                                                   "/control/requests");
    std::error_code error;
    const auto log = boost::json::parse(answer.output, error);
    std::vector<AccountRequest> requests;
    if (error || !log.is_object() || !log.as_object().contains("requests")) {
        return requests;
    }
    for (const auto& entry : log.at("requests").as_array()) {
        requests.push_back({std::string(entry.at("method").as_string()),
                            std::string(entry.at("path").as_string()),
                            entry.at("token").as_bool()});
    }
    return requests;
}

// The items of the session's keyring that carry the build's application identifier.
std::size_t keyring_items_of_the_build() {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("application"),
                        const_cast<char*>(zuvo::build_settings::app_identifier));
    GError* error = nullptr;
    GList* items = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL,
                                              nullptr, &error);
    g_hash_table_unref(attributes);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error != nullptr) {
        g_error_free(error);
    }
    const auto count = g_list_length(items);
    g_list_free_full(items, g_object_unref);
    return count;
}

// What the test's own home holds that is named by the build's application identifier:
// the client's data, settings or start-at-login entry, had the run left them there.
std::vector<std::string> left_in_home() {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(std::getenv("HOME"), error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().filename().string().find(zuvo::build_settings::app_identifier) !=
            std::string::npos) {
            found.push_back(it->path().string());
        }
    }
    return found;
}

// A demo starts afresh, and so does its account service: a token of the run before,
// kept anywhere, would be sent, refused, and the page would tell the user that the
// session has expired. The bus has a keyring, which the demo must leave alone.
TEST(DemoRunTwice, EachRunStartsAsAFirstRunAndTheKeyringKeepsNothingOfIt) {
    auto host = TestTrayHost::start();
    ASSERT_TRUE(host) << host.error();
    ASSERT_EQ(keyring_items_of_the_build(), 0u);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("run " + std::to_string(round));
        const auto output = std::filesystem::temp_directory_path() /
                            ("zuvo-demo-twice-" + std::to_string(getpid()) + ".log");
        ChildProgram run(demo_run(output));
        ASSERT_TRUE(run.started());
        const auto item = (*host)->wait_for_item(patience);
        ASSERT_TRUE(item) << "no tray came up:\n" << read_file(output);
        const auto report = [&] { return zuvo::road::read_page_report(**host, *item); };
        ASSERT_TRUE(eventually([&] { return report().connect_label.starts_with("Connect to "); }))
            << read_file(output);

        std::vector<AccountRequest> requests;
        ASSERT_TRUE(eventually([&] {
            requests = account_requests();
            return std::ranges::any_of(requests, [](const AccountRequest& r) {
                return r.method == "POST" && r.path == "/api/devices/register";
            });
        })) << "no guest registration";
        for (const auto& request : requests) {
            if (request.path == "/api/devices/register") {
                break;
            }
            EXPECT_FALSE(request.token)
                << request.method << " " << request.path << " carried a token of an earlier run";
        }

        ASSERT_TRUE(zuvo::road::quit_through_tray(**host, *item))
            << zuvo::road::tray_menu_problem(**host, *item);
        ASSERT_TRUE(eventually([&] { return !run.running(); })) << read_file(output);
        EXPECT_EQ(run.exit_code(), 0) << read_file(output);
        ASSERT_TRUE(eventually([&] { return (*host)->items().empty(); }));
        std::filesystem::remove(output);
    }
    EXPECT_EQ(keyring_items_of_the_build(), 0u);
    EXPECT_EQ(left_in_home(), std::vector<std::string>{});
}

} // namespace

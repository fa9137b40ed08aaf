// Before the start-up step has set the bundle manager, every bundle command answers the
// same text. (No test in this program sets the process-wide manager.)
#include "appshell/testing/recording_app.hpp"
#include "shell/src/ota/ota_commands.hpp"
#include "shell/src/ota/tests/test_support.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace zuvo::ota {
namespace {

using testing::run_task;

// Each row pairs a test name with a body that calls one command. Every body takes the app handle,
// so the commands that need it (hot reload, download-and-reload) and the ones that ignore it run
// through the same parameter.
struct Command {
    const char* name;
    std::function<boost::asio::awaitable<shell::CommandResult>(appshell::AppHandle)> body;
    // Printing a row as its name makes gtest's failure messages name the command rather than dump
    // the struct's bytes.
    friend std::ostream& operator<<(std::ostream& out, const Command& c) { return out << c.name; }
};
class WithoutAManager : public ::testing::TestWithParam<Command> {};

TEST_P(WithoutAManager, TheCommandAnswersNotInitialized) {
    auto app = appshell::testing::make_recording_handle();
    // run_task drives the awaitable to its end and hands back the CommandResult. ASSERT_FALSE
    // stops the test before error() is read on a result that succeeded.
    const auto answer = run_task(GetParam().body(app.handle));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "OTA manager not initialized");
}
// The last argument turns each row's name into the test's suffix, for example
// Commands/WithoutAManager.TheCommandAnswersNotInitialized/ota_reset.
INSTANTIATE_TEST_SUITE_P(
    Commands, WithoutAManager,
    ::testing::Values(
        Command{"ota_check_update", [](appshell::AppHandle) { return ota_check_update("1.0.0"); }},
        Command{"ota_get_status", [](appshell::AppHandle) { return ota_get_status(); }},
        Command{"ota_download_update", [](appshell::AppHandle) { return ota_download_update(); }},
        Command{"ota_activate_pending", [](appshell::AppHandle) { return ota_activate_pending(); }},
        Command{"ota_hot_reload", [](appshell::AppHandle app) { return ota_hot_reload(app); }},
        Command{"ota_download_and_reload",
                [](appshell::AppHandle app) { return ota_download_and_reload(app); }},
        Command{"ota_reset", [](appshell::AppHandle) { return ota_reset(); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zuvo::ota

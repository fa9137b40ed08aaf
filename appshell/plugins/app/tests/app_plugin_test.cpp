/*
 * Checks each app command's answer against a plugin built with fixed facts, using one
 * parameterised case per command. Each case compares the prefixed answer text, so a resolved call
 * and a rejected call are told apart by the first character.
 */
#include "appshell/plugins/app/app_plugin.hpp"
#include "appshell/testing/plugin_call.hpp"
#include "appshell/testing/recording_app.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace {

using namespace appshell;

// "r" and the JSON text of a resolved call, "e" and the text of a rejected one.
std::string call(std::string_view command) {
    // A fresh plugin and handle are made for every call, so no case depends on another.
    auto plugin = make_app_plugin({"ZUVO", "0.9.0", "com.example.client"});
    const auto app = appshell::testing::make_recording_handle();
    return appshell::testing::call_inline(*plugin, app.handle, command);
}

// The answer is the expected text with its "r" or "e" prefix already in front.
struct Case {
    const char* command;
    std::string answer;
};

class AppCommands : public ::testing::TestWithParam<Case> {};

TEST_P(AppCommands, AnswerTheApplicationsFacts) {
    EXPECT_EQ(call(GetParam().command), GetParam().answer);
}

// The shell_version answer is built by joining string literals, so it follows APPSHELL_VERSION.
// set_theme stands for an unknown command and gets "not found", not "not supported".
INSTANTIATE_TEST_SUITE_P(
    App, AppCommands,
    ::testing::Values(Case{"version", R"(r"0.9.0")"}, Case{"name", R"(r"ZUVO")"},
                      Case{"identifier", R"(r"com.example.client")"},
                      Case{"shell_version", "r\"" APPSHELL_VERSION "\""},
                      Case{"bundle_type", "rnull"},
                      Case{
                          "default_window_icon",
                          "eCommand plugin:app|default_window_icon is not supported by this shell"},
                      Case{"register_listener",
                           "eCommand plugin:app|register_listener is not supported by this shell"},
                      Case{"set_theme", "eCommand plugin:app|set_theme not found"}));

} // namespace

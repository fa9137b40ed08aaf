/*
 * Tests the process plugin by invoking its commands against a recording application handle, then
 * checking what the application was asked to do and how the call was answered. `call` builds an
 * Invocation whose responder stores the answer in a shared Answer, so the test can read it after
 * `invoke`. The exit cases pair JSON arguments with either the code the application must exit with
 * or the exact rejection text. Out-of-range, non-integer, null, missing and array arguments must
 * record no exit at all.
 */
#include "appshell/plugins/process/process_plugin.hpp"
#include "appshell/testing/recording_app.hpp"

#include <gtest/gtest.h>

namespace {

using namespace appshell;

struct Answer {
    // Empty until the responder runs; it is held through a shared_ptr so the responder's copy and
    // the test see the same value.
    std::optional<InvokeAnswer> value;
};

// The full command name gets the prefix "plugin:process|", so "exit" becomes
// "plugin:process|exit", the form that the not-found rejection quotes.
std::shared_ptr<Answer> call(Plugin& plugin, std::string_view command, std::string args,
                             const AppHandle& app) {
    auto answer = std::make_shared<Answer>();
    Invocation invocation{"plugin:process|" + std::string(command), JsonArgs{std::move(args)},
                          "main", Responder([answer](InvokeAnswer a) { answer->value = a; })};
    plugin.invoke(command, std::move(invocation), app);
    return answer;
}

std::string rejection(const Answer& answer) {
    // An unanswered call and an answer that is not Rejected both give "(not rejected)", so a test
    // that expects a rejection fails with that text shown.
    const auto* rejected = answer.value ? std::get_if<Rejected>(&*answer.value) : nullptr;
    return rejected != nullptr ? rejected->error : "(not rejected)";
}

struct ExitCase {
    std::string args;
    std::optional<int> code; // none: rejected with `error`
    std::string error;
};

class ExitCommand : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCommand, EndsWithTheCodeOrRejectsItsArguments) {
    auto [app, handle] = appshell::testing::make_recording_handle();
    auto plugin = make_process_plugin();
    const auto answer = call(*plugin, "exit", GetParam().args, handle);
    // A case with a code expects exactly one recorded exit with that code. A case without one
    // expects no exit and the exact rejection text.
    if (GetParam().code) {
        EXPECT_EQ(app->exit_codes(), std::vector<int>{*GetParam().code});
    } else {
        EXPECT_TRUE(app->exit_codes().empty());
        EXPECT_EQ(rejection(*answer), GetParam().error);
    }
}

// The i32 bounds 2147483647 and -2147483648 are accepted. One beyond each bound (2147483648,
// -2147483649) and the u64 maximum are rejected. The array [1] is rejected as missing the key,
// just like {}.
INSTANTIATE_TEST_SUITE_P(
    Codes, ExitCommand,
    ::testing::Values(
        ExitCase{R"({"code":0})", 0, ""}, ExitCase{R"({"code":42})", 42, ""},
        ExitCase{R"({"code":-1})", -1, ""}, ExitCase{R"({"code":2147483647})", 2147483647, ""},
        ExitCase{R"({"code":-2147483648})", -2147483648, ""},
        ExitCase{R"({"code":2147483648})", std::nullopt,
                 "invalid args `code` for command `exit`: invalid value: integer `2147483648`, "
                 "expected i32"},
        ExitCase{R"({"code":-2147483649})", std::nullopt,
                 "invalid args `code` for command `exit`: invalid value: integer `-2147483649`, "
                 "expected i32"},
        ExitCase{R"({"code":18446744073709551615})", std::nullopt,
                 "invalid args `code` for command `exit`: invalid value: integer "
                 "`18446744073709551615`, expected i32"},
        ExitCase{R"({"code":1.5})", std::nullopt,
                 "invalid args `code` for command `exit`: invalid type: floating point `1.5`, "
                 "expected i32"},
        ExitCase{R"({"code":"1"})", std::nullopt,
                 "invalid args `code` for command `exit`: invalid type: string \"1\", expected "
                 "i32"},
        ExitCase{R"({"code":null})", std::nullopt,
                 "invalid args `code` for command `exit`: invalid type: null, expected i32"},
        ExitCase{R"({})", std::nullopt,
                 "invalid args `code` for command `exit`: command exit missing required key code"},
        ExitCase{R"([1])", std::nullopt,
                 "invalid args `code` for command `exit`: command exit missing required key "
                 "code"}));

// Only the recorded restart and the absence of any exit are checked; the answer is not inspected.
TEST(ProcessPlugin, RestartsThroughTheApplication) {
    auto [app, handle] = appshell::testing::make_recording_handle();
    auto plugin = make_process_plugin();
    const auto answer = call(*plugin, "restart", "{}", handle);
    EXPECT_EQ(app->restarts(), 1);
    EXPECT_TRUE(app->exit_codes().empty());
}

// A RawBytes payload {1, 2} instead of JSON is rejected with a message naming the bytes payload,
// and nothing exits.
TEST(ProcessPlugin, ExitFromBytesIsRejected) {
    auto [app, handle] = appshell::testing::make_recording_handle();
    auto plugin = make_process_plugin();
    auto answer = std::make_shared<Answer>();
    plugin->invoke("exit",
                   Invocation{"plugin:process|exit", RawBytes{{1, 2}}, "main",
                              Responder([answer](InvokeAnswer a) { answer->value = a; })},
                   handle);
    EXPECT_EQ(rejection(*answer),
              "invalid args `code` for command `exit`: command exit expected a value for key code "
              "but the IPC call used a bytes payload");
    EXPECT_TRUE(app->exit_codes().empty());
}

// A command the plugin lacks is rejected with its full prefixed name.
TEST(ProcessPlugin, UnknownCommandsAreNotFound) {
    auto [app, handle] = appshell::testing::make_recording_handle();
    auto plugin = make_process_plugin();
    EXPECT_EQ(rejection(*call(*plugin, "kill", "{}", handle)),
              "Command plugin:process|kill not found");
}

} // namespace

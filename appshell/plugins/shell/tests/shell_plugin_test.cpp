// The shell plugin called as the bridge calls it: the companion program really started.
#include "appshell/plugins/shell/shell_plugin.hpp"
#include "appshell/testing/plugin_call.hpp"
#include "common/json/reader.hpp"
#include "common/json/writer.hpp"

#include <csignal>
#include <gtest/gtest.h>

namespace appshell {
namespace {

namespace json = zuvo::json;
using testing::PendingCall;
using testing::rejected;
using testing::resolved;

// Admits only the sidecar "sidecar/daemon" with "--ui" followed by exactly one of three modes; the
// tables below are checked against it.
const ShellScope granted{
    .allow = {{.name = "sidecar/daemon",
               .sidecar = true,
               .args = {"--ui", ArgValidator{"--daemon|--install|--uninstall"}}}}};

// Writes an execute body whose options always carry sidecar, true unless asked otherwise.
std::string execute_args(const std::string& program, const std::vector<std::string>& args,
                         bool sidecar = true) {
    json::Array list(args.begin(), args.end());
    json::Object o;
    o.push_back({"program", program});
    o.push_back({"args", std::move(list)});
    o.push_back({"options", json::Object{{"sidecar", sidecar}}});
    return json::to_json(json::Value(std::move(o)));
}

std::string open_args(const std::string& link) {
    return json::to_json(json::Value(json::Object{{"path", link}}));
}

// Each test gets its own recording handle and a plugin built with the granted scope; call waits
// for the answer.
class ShellPlugin : public ::testing::Test {
  protected:
    InvokeAnswer call(const std::string& command, std::string args) {
        return PendingCall(*plugin, app.handle, command, std::move(args)).get();
    }

    testing::RecordingHandle app = testing::make_recording_handle();
    // Sidecars are looked for beside the test program, where the build put one.
    std::unique_ptr<Plugin> plugin = make_shell_plugin(granted);
};

TEST_F(ShellPlugin, StartsTheSidecarBesideTheProgramWithoutAShell) {
    // What the program ignores or blocks is not handed on.
    std::signal(SIGPIPE, SIG_IGN);
    // The resolved answer text is parsed so that each field can be checked on its own.
    auto answer = json::parse_value(
        resolved(call("execute", execute_args("sidecar/daemon", {"--ui", "--install"}))));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer->find("code"), json::Value(7));
    // Null because the child ended with an exit code rather than a signal.
    EXPECT_TRUE(answer->find("signal")->is_null());
    std::string out = *answer->find("stdout")->if_string();
    EXPECT_NE(out.find("/sidecar/daemon\n"), std::string::npos) << out;
    // Each argument arrives as it was given; standard input is empty.
    EXPECT_NE(out.find("arguments: --ui --install\ninput: \n"), std::string::npos) << out;
    // Reads the hex mask after a /proc status field name found in the sidecar's output; a missing
    // field gives all bits set, so both checks below fail.
    auto mask = [&](std::string_view name) {
        std::size_t at = out.find(name);
        return at == std::string::npos ? ~0ull
                                       : std::stoull(out.substr(at + name.size()), nullptr, 16);
    };
    EXPECT_EQ(mask("SigBlk:\t"), 0u) << out;
    // SIGPIPE is signal 13 on Linux, so its bit is 1 << 12, that is 0x1000 in SigIgn.
    EXPECT_EQ(mask("SigIgn:\t") & (1ull << (SIGPIPE - 1)), 0u) << out;
    EXPECT_EQ(*answer->find("stderr"), json::Value("to stderr\n"));
}

struct RefusedCase {
    const char* program;
    std::vector<std::string> args;
    bool sidecar;
};

class RefusedExecute : public ShellPlugin, public ::testing::WithParamInterface<RefusedCase> {};

// The refusal names the program as sent, not a resolved path.
TEST_P(RefusedExecute, AnswersThatTheProgramIsNotAllowed) {
    const auto& c = GetParam();
    EXPECT_EQ(rejected(call("execute", execute_args(c.program, c.args, c.sidecar))),
              std::string("program not allowed on the configured shell scope: ") + c.program);
}

// Each row breaks one rule: too few arguments, one too many, a repeated mode, a mode with shell
// text appended, the right arguments without the sidecar flag, a shell, and a name that differs
// only by "..". All must get the same scope refusal.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedExecute,
    ::testing::Values(RefusedCase{"sidecar/daemon", {"--ui"}, true},
                      RefusedCase{"sidecar/daemon", {"--ui", "--install", "--daemon"}, true},
                      RefusedCase{"sidecar/daemon", {"--ui", "--install", "--install"}, true},
                      RefusedCase{"sidecar/daemon", {"--ui", "--install;id"}, true},
                      RefusedCase{"sidecar/daemon", {"--ui", "--install"}, false},
                      RefusedCase{"/bin/sh", {"-c", "id"}, false},
                      RefusedCase{"sidecar/../sidecar/daemon", {"--ui", "--install"}, true}));

// Both bodies pass the scope, so the reply comes from the option check, and each names the refused
// option.
TEST_F(ShellPlugin, RefusesAWorkingFolderOrEnvironmentOfThePagesChoosing) {
    std::string args =
        R"({"program":"sidecar/daemon","args":["--ui","--daemon"],"options":{"sidecar":true,"env":{"LD_PRELOAD":"x"}}})";
    EXPECT_EQ(rejected(call("execute", args)), "the option `env` of execute is not supported");
    args =
        R"({"program":"sidecar/daemon","args":["--ui","--daemon"],"options":{"sidecar":true,"cwd":"/"}})";
    EXPECT_EQ(rejected(call("execute", args)), "the option `cwd` of execute is not supported");
}

// The sidecar is admitted but absent from the given folder, so the reply is run_child's failure
// text with the joined path.
TEST_F(ShellPlugin, AMissingSidecarFailsWithTheSystemsText) {
    auto elsewhere = make_shell_plugin(granted, "/nonexistent-folder");
    auto answer = PendingCall(*elsewhere, app.handle, "execute",
                              execute_args("sidecar/daemon", {"--ui", "--daemon"}))
                      .get();
    EXPECT_EQ(rejected(answer), "failed to start /nonexistent-folder/sidecar/daemon: No such file "
                                "or directory (os error 2)");
}

TEST_F(ShellPlugin, OpenRefusesAllButWebLinks) {
    // Covers other schemes, a bare path, an http URI with an empty host, the empty string and a
    // plain word; each must be refused with the link repeated.
    for (const char* link : {"file:///etc/passwd", "ftp://127.0.0.1/x",
                             "mailto:someone@example.test", "javascript:alert(1)", "/usr/bin/xterm",
                             "smb://host/share", "http:///no-host", "", "xdg-open"}) {
        EXPECT_EQ(rejected(call("open", open_args(link))),
                  std::string("only http and https links can be opened: ") + link);
    }
}

TEST_F(ShellPlugin, OtherCommandsAreRefused) {
    EXPECT_EQ(rejected(call("spawn", "{}")), "plugin:shell|spawn is not supported");
}

using testing::argument_case_name;
using testing::ArgumentCase;

class UnreadableArguments : public ShellPlugin,
                            public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(UnreadableArguments, AreRefusedNamingKeyAndCommand) {
    EXPECT_EQ(rejected(call(GetParam().command, GetParam().args)), GetParam().error);
}

// The BodyNotAnObject row shows that a body that is not an object reads as one without the key.
INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableArguments,
    ::testing::Values(
        ArgumentCase{"ProgramMissing", "execute", R"({"args":[]})",
                     "invalid args `program` for command `execute`: command execute missing "
                     "required key program"},
        ArgumentCase{"ArgsNotTexts", "execute", R"({"program":"sidecar/daemon","args":["--ui",1]})",
                     "invalid args `args` for command `execute`: invalid type: integer `1`, "
                     "expected a string"},
        ArgumentCase{"SidecarNotABoolean", "execute",
                     R"({"program":"sidecar/daemon","options":{"sidecar":"yes"}})",
                     "invalid args `options` for command `execute`: invalid type: string "
                     "\"yes\", expected a boolean"},
        ArgumentCase{"PathMissing", "open", "{}",
                     "invalid args `path` for command `open`: command open missing required key "
                     "path"},
        ArgumentCase{"PathNotText", "open", R"({"path":5})",
                     "invalid args `path` for command `open`: invalid type: integer `5`, expected "
                     "a string"},
        ArgumentCase{"BodyNotAnObject", "open", R"(["https://example.test"])",
                     "invalid args `path` for command `open`: command open missing required key "
                     "path"}),
    argument_case_name);

// A byte payload has no keys, so the first key read, program, is refused; call_inline's answer
// puts a leading "e" before that text.
TEST_F(ShellPlugin, ArgumentsFromBytesAreRefused) {
    EXPECT_EQ(testing::call_inline(*plugin, app.handle, "execute", RawBytes{{1}}),
              "einvalid args `program` for command `execute`: command execute expected a value "
              "for key program but the IPC call used a bytes payload");
}

// A cwd of null passes the option check and reaches the start, which fails only because the folder
// does not exist.
TEST_F(ShellPlugin, AWorkingFolderOfNullIsNone) {
    auto elsewhere = make_shell_plugin(granted, "/nonexistent-folder");
    std::string args =
        R"({"program":"sidecar/daemon","args":["--ui","--daemon"],"options":{"sidecar":true,"cwd":null}})";
    EXPECT_EQ(rejected(PendingCall(*elsewhere, app.handle, "execute", args).get()),
              "failed to start /nonexistent-folder/sidecar/daemon: No such file or directory (os "
              "error 2)");
}

} // namespace
} // namespace appshell

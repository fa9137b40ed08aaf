// The start-at-login entry written, read back and removed, with the configuration
// folder pointed at a temporary one.
#include "appshell/plugins/autostart/autostart_plugin.hpp"
#include "appshell/plugins/autostart/desktop_entry.hpp"
#include "appshell/testing/recording_app.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using namespace appshell;
namespace fs = std::filesystem;

// Reads the whole file into one string, so the written entry can be compared byte for byte.
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class AutostartTest : public ::testing::Test {
  protected:
    // mkdtemp replaces the trailing XXXXXX of `name` in place and creates the folder, so `name`
    // must be a writable buffer. XDG_CONFIG_HOME and HOME both point inside it, so neither the XDG
    // rule nor the ~/.config fallback reaches the real user's folders. Tests that change
    // XDG_CONFIG_HOME do so after this.
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "autostart-test-XXXXXX").string();
        folder_ = ::mkdtemp(name.data());
        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        ::setenv("HOME", (folder_ / "home").c_str(), 1);
    }
    // Removes the temporary tree with every entry the tests or the probe wrote.
    void TearDown() override { fs::remove_all(folder_); }

    // The responder stores into `answer` by reference, which holds only because the plugin answers
    // before invoke returns. Otherwise the check fails with "did not answer at once", and a
    // Rejected "no answer" lets the test go on.
    InvokeAnswer call(Plugin& plugin, std::string_view command) {
        std::optional<InvokeAnswer> answer;
        plugin.invoke(command,
                      Invocation{"plugin:autostart|" + std::string(command), JsonArgs{"{}"}, "main",
                                 Responder([&](InvokeAnswer a) { answer = std::move(a); })},
                      app_.handle);
        EXPECT_TRUE(answer) << command << " did not answer at once";
        return answer.value_or(Rejected{"no answer"});
    }
    // The failure message is only built when the check fails, that is when the answer is not
    // Resolved. The empty string then also fails the caller's comparison instead of crashing.
    static std::string resolved(const InvokeAnswer& answer) {
        const auto* value = std::get_if<Resolved>(&answer);
        EXPECT_TRUE(value) << std::get<Rejected>(answer).error;
        return value ? value->json : "";
    }

    // A plugin for `program`, by default a file made for the test.
    std::unique_ptr<Plugin> plugin(fs::path program = {}) const {
        if (program.empty()) {
            program = folder_ / "opt" / "zuvo-client";
            fs::create_directories(program.parent_path());
            std::ofstream(program) << "the program";
        }
        return make_autostart_plugin(
            {.app_id = "com.zuvo.client", .app_name = "ZUVO", .program = std::move(program)});
    }

    // Root of the test's tree: config for XDG_CONFIG_HOME, home for HOME, opt or bin for the
    // program.
    fs::path folder_;
    appshell::testing::RecordingHandle app_ = appshell::testing::make_recording_handle();
};

// The entry is named after the app id plus ".desktop" and lies in the autostart folder under
// XDG_CONFIG_HOME.
TEST_F(AutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
    auto autostart = plugin();
    const auto entry = folder_ / "config" / "autostart" / "com.zuvo.client.desktop";

    EXPECT_EQ(resolved(call(*autostart, "is_enabled")), "false");
    EXPECT_EQ(resolved(call(*autostart, "enable")), "null");
    EXPECT_EQ(resolved(call(*autostart, "is_enabled")), "true");
    // The Exec value is the path in plain double quotes, because the temporary path holds no
    // quote, backslash, dollar, backtick or percent to escape.
    EXPECT_EQ(read_file(entry), "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Version=1.0\n"
                                "Name=ZUVO\n"
                                "Exec=\"" +
                                    (folder_ / "opt" / "zuvo-client").string() +
                                    "\"\n"
                                    "Terminal=false\n"
                                    "StartupNotify=false\n");
    // Owner may read and write, everyone else may only read.
    EXPECT_EQ(fs::status(entry).permissions(), fs::perms(0644));

    EXPECT_EQ(resolved(call(*autostart, "disable")), "null");
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(resolved(call(*autostart, "is_enabled")), "false");
}

// Disabling with no entry, enabling over an existing entry and disabling an absent entry all
// resolve null.
TEST_F(AutostartTest, EnablingTwiceAndDisablingTwiceAreHarmless) {
    auto autostart = plugin();

    EXPECT_EQ(resolved(call(*autostart, "disable")), "null");
    EXPECT_EQ(resolved(call(*autostart, "enable")), "null");
    EXPECT_EQ(resolved(call(*autostart, "enable")), "null");

    const auto folder = folder_ / "config" / "autostart";
    // Exactly one entry after two enables: the second enable rewrote the same file and left
    // nothing else in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_EQ(resolved(call(*autostart, "disable")), "null");
    EXPECT_EQ(resolved(call(*autostart, "disable")), "null");
    EXPECT_EQ(resolved(call(*autostart, "is_enabled")), "false");
}

// One case of where the entry must land, given how XDG_CONFIG_HOME is set.
struct FolderCase {
    const char* name;
    const char* xdg_config_home; // nullptr: unset
    const char* expected;        // below the test's folder
};

class ConfigurationFolder : public AutostartTest,
                            public ::testing::WithParamInterface<FolderCase> {};

// Each case sets or clears XDG_CONFIG_HOME after SetUp, replacing the fixture's absolute value.
// Every case then expects the fallback, $HOME/.config/autostart, with HOME as SetUp set it.
TEST_P(ConfigurationFolder, FollowsTheBaseDirectoryRules) {
    const auto& c = GetParam();
    if (c.xdg_config_home == nullptr) {
        ::unsetenv("XDG_CONFIG_HOME");
    } else {
        ::setenv("XDG_CONFIG_HOME", c.xdg_config_home, 1);
    }
    auto autostart = plugin();

    EXPECT_EQ(resolved(call(*autostart, "enable")), "null");

    // `expected` is relative to folder_, so "home/.config/autostart" is the fallback under the
    // test's HOME.
    EXPECT_TRUE(fs::is_regular_file(folder_ / c.expected / "com.zuvo.client.desktop"));
}

INSTANTIATE_TEST_SUITE_P(Autostart, ConfigurationFolder,
                         ::testing::Values(FolderCase{"Unset", nullptr, "home/.config/autostart"},
                                           FolderCase{"Empty", "", "home/.config/autostart"},
                                           FolderCase{"Relative", "relative/config",
                                                      "home/.config/autostart"}),
                         [](const auto& info) { return info.param.name; });

// `change` is passed as the probe's first argument. `enabled` says whether enable should succeed.
// PrintTo makes the test show the case by that word.
struct ChangeCase {
    const char* change; // what the probe does to its own file first
    bool enabled;
    friend void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.change; }
};

class ProgramFileChange : public AutostartTest, public ::testing::WithParamInterface<ChangeCase> {};

// The entry starts the file that now lies where the program was started from; when
// none lies there, there is nothing to start and the call is refused.
TEST_P(ProgramFileChange, TheEntryStartsTheFileNowAtTheStartPath) {
    // The probe is copied to bin, so its start path lies in the test's own tree and can be changed
    // freely.
    const auto program = folder_ / "bin" / "zuvo-client";
    fs::create_directories(program.parent_path());
    fs::copy_file(PROBE_PATH, program);

    // The probe changes its own file, then enables; it inherits the test's folders.
    std::string output;
    // The child inherits the environment set in SetUp, so it writes into the same temporary config
    // folder. The single quotes keep the path one shell word. If popen fails, `output` stays empty
    // and the check below fails.
    if (FILE* pipe = ::popen(("'" + program.string() + "' " + GetParam().change).c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
    }

    const auto entry = folder_ / "config" / "autostart" / "com.zuvo.client.desktop";
    // The probe prints two lines, the enable answer and then the is_enabled answer. The linked
    // cases expect the same results as their plain forms.
    if (GetParam().enabled) {
        EXPECT_EQ(output, "null\ntrue\n");
        EXPECT_NE(read_file(entry).find("\nExec=\"" + program.string() + "\"\n"), std::string::npos)
            << read_file(entry);
    } else {
        // The refusal names the start path and says it no longer exists. is_enabled then answers
        // false because nothing was written.
        EXPECT_EQ(output, "rejected: Failed to enable start at login: the program file " +
                              program.string() + " no longer exists\nfalse\n");
        EXPECT_FALSE(fs::exists(entry));
    }
}

// Test names may not hold "-", so for example "replaced-linked" becomes "replaced_linked".
INSTANTIATE_TEST_SUITE_P(Autostart, ProgramFileChange,
                         ::testing::Values(ChangeCase{"replaced", true},
                                           ChangeCase{"replaced-linked", true},
                                           ChangeCase{"deleted", false},
                                           ChangeCase{"deleted-linked", false}),
                         [](const auto& info) {
                             std::string name = info.param.change;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The path was never created, so the rejection carries the path and the operating system's error
// text, and no entry is written.
TEST_F(AutostartTest, AProgramFileThatIsGoneIsRefused) {
    auto autostart = plugin(folder_ / "gone" / "zuvo-client");

    const auto answer = call(*autostart, "enable");

    ASSERT_TRUE(std::holds_alternative<Rejected>(answer));
    EXPECT_EQ(std::get<Rejected>(answer).error,
              "Failed to enable start at login: " + (folder_ / "gone" / "zuvo-client").string() +
                  ": No such file or directory (os error 2)");
    EXPECT_EQ(resolved(call(*autostart, "is_enabled")), "false");
}

// A directory in the entry's place does not count as enabled; only a regular file does.
TEST_F(AutostartTest, AnEntryThatIsNotAFileIsNotEnabled) {
    fs::create_directories(folder_ / "config" / "autostart" / "com.zuvo.client.desktop");
    auto autostart = plugin();

    EXPECT_EQ(resolved(call(*autostart, "is_enabled")), "false");
}

// A plain file named config where XDG_CONFIG_HOME points makes creating the autostart folder fail.
// Only the prefix is checked, since the cause text comes from the system.
TEST_F(AutostartTest, AnUnwritableFolderRejectsEnableWithTheCause) {
    // A file where the configuration folder should be.
    std::ofstream(folder_ / "config") << "not a folder";
    auto autostart = plugin();

    const auto answer = call(*autostart, "enable");

    ASSERT_TRUE(std::holds_alternative<Rejected>(answer));
    EXPECT_TRUE(std::get<Rejected>(answer).error.starts_with("Failed to enable start at login: "))
        << std::get<Rejected>(answer).error;
}

// The newline inside the folder name is a control character, which exec_value refuses. In the
// entry it would end the Exec line and begin another key line. Enable is rejected and no entry
// file appears.
TEST_F(AutostartTest, APathThatCannotBeWrittenIsRefused) {
    const auto program = folder_ / "opt\nExec=/bin/evil" / "zuvo-client";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "the program";
    auto autostart = plugin(program);

    const auto answer = call(*autostart, "enable");

    ASSERT_TRUE(std::holds_alternative<Rejected>(answer));
    EXPECT_NE(std::get<Rejected>(answer).error.find("cannot be written in a desktop entry"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(folder_ / "config" / "autostart" / "com.zuvo.client.desktop"));
}

struct ExecCase {
    const char* program;
    const char* exec;
};

// Calls exec_value directly, without the fixture or any files.
class ExecQuoting : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecQuoting, QuotesThenEscapesAsAStringValue) {
    const auto exec = autostart::exec_value(GetParam().program);

    ASSERT_TRUE(exec) << exec.error();
    EXPECT_EQ(*exec, GetParam().exec);
}

// Quoting comes first, then string escaping. For example, `"` becomes `\"` and then `\\"`; a
// backslash becomes `\\` and then `\\\\`; `$` and a backtick gain one backslash, which is then
// doubled; `%` becomes `%%`. Shell characters such as `;`, `&`, `'` and `#`, spaces and non-ASCII
// letters pass through inside the quotes unchanged.
INSTANTIATE_TEST_SUITE_P(
    Autostart, ExecQuoting,
    ::testing::Values(ExecCase{"/usr/bin/zuvo-client", R"("/usr/bin/zuvo-client")"},
                      ExecCase{"/home/a b/zuvo", R"("/home/a b/zuvo")"},
                      ExecCase{"/opt/say \"hi\"/zuvo", R"("/opt/say \\"hi\\"/zuvo")"},
                      ExecCase{"/opt/back\\slash", R"("/opt/back\\\\slash")"},
                      ExecCase{"/opt/$HOME/`id`", R"("/opt/\\$HOME/\\`id\\`")"},
                      ExecCase{"/opt/100%/zuvo", R"("/opt/100%%/zuvo")"},
                      ExecCase{"/opt/it's;&|<>~*?#()", R"x("/opt/it's;&|<>~*?#()")x"},
                      ExecCase{"/opt/zürich/zuvo", R"("/opt/zürich/zuvo")"}));

} // namespace

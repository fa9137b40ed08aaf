// Every executable file of scripts/ and bench/ (its subfolders too, and whether it starts
// with "#!" or not: a data file with a run bit runs as a shell script) answers --help and
// -h with its usage and does nothing else, and refuses an option it does not know with
// that usage and status 2. The commands a script would act with lie first on its PATH as
// stand-ins that note each call, so a script that takes an option for a build name, a
// package list or a command is caught before it builds, installs or runs anything.
#include "shell/src/main/tests/process.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The executable files under scripts/ and bench/, as paths from the tree's top.
std::vector<std::string> scripts() {
    std::vector<std::string> paths;
    for (const char* folder : {"scripts", "bench"}) {
        for (const auto& entry :
             fs::recursive_directory_iterator(fs::path(ZUVO_SOURCE_DIR) / folder)) {
            const auto run_bits =
                fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
            if (entry.is_regular_file() &&
                (entry.status().permissions() & run_bits) != fs::perms::none) {
                paths.push_back(fs::relative(entry.path(), ZUVO_SOURCE_DIR).string());
            }
        }
    }
    std::ranges::sort(paths);
    return paths;
}

// What a script may act with; none of it may run for these arguments.
constexpr const char* acting_commands[] = {
    "apt-get",    "clang++-16", "cmake",   "ctest", "curl",    "dbus-daemon", "dbus-send",
    "dpkg-query", "flock",      "nginx",   "ninja", "npm",     "setpriv",     "setsid",
    "sudo",       "timeout",    "unshare", "Xvfb",  "xvfb-run"};

struct Arguments {
    std::string name;
    std::string argument;
    bool known;
};

void PrintTo(const Arguments& arguments, std::ostream* out) {
    *out << arguments.argument;
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ScriptHelp : public ::testing::TestWithParam<std::tuple<std::string, Arguments>> {
  protected:
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::ranges::replace(test, '/', '-');
        folder_ = fs::temp_directory_path() /
                  ("zuvo-script-help-" + std::to_string(getpid()) + "-" + test);
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "bin");
        for (const char* command : acting_commands) {
            const auto stand_in = folder_ / "bin" / command;
            std::ofstream(stand_in) << "#!/bin/sh\necho " << command << " \"$@\" >>'"
                                    << (folder_ / "called").string() << "'\nexit 1\n";
            fs::permissions(stand_in, fs::perms::owner_all);
        }
    }
    void TearDown() override { fs::remove_all(folder_); }

    struct Answer {
        int status;
        std::string out;
        std::string err;
        std::string called;
    };

    Answer run(const std::string& script, const std::string& argument) {
        fs::remove(folder_ / "called");
        const auto status = zuvo::testing::run_command(
                                "cd '" + folder_.string() + "' && PATH='" +
                                (folder_ / "bin").string() + ":'\"$PATH\" '" + ZUVO_SOURCE_DIR +
                                "/" + script + "' '" + argument + "' >out 2>err </dev/null")
                                .exit_code;
        return {status, read_file(folder_ / "out"), read_file(folder_ / "err"),
                read_file(folder_ / "called")};
    }

    fs::path folder_;
};

TEST_P(ScriptHelp, AnswersWithItsUsageAndDoesNothingElse) {
    const auto& [script, arguments] = GetParam();
    // The usage names the script as it is called from the tree's top, its arguments
    // after it on the line.
    const auto usage_line = "Usage: " + script;
    const Answer answer = run(script, arguments.argument);
    EXPECT_EQ(answer.called, "") << "it acted on " << arguments.argument;
    if (arguments.known) {
        EXPECT_EQ(answer.status, 0) << answer.err;
        EXPECT_TRUE(answer.out.starts_with(usage_line + " ") ||
                    answer.out.starts_with(usage_line + "\n"))
            << answer.out;
        EXPECT_NE(answer.out.find("-h, --help"), std::string::npos) << answer.out;
        EXPECT_EQ(answer.err, "");
        // Both spellings give the same text.
        EXPECT_EQ(answer.out, run(script, "--help").out);
    } else {
        EXPECT_EQ(answer.status, 2) << answer.err;
        EXPECT_EQ(answer.out, "");
        EXPECT_NE(answer.err.find(arguments.argument), std::string::npos) << answer.err;
        EXPECT_NE(answer.err.find(usage_line), std::string::npos) << answer.err;
        EXPECT_EQ(answer.err.substr(answer.err.find(usage_line)), run(script, "--help").out);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptHelp,
    ::testing::Combine(::testing::ValuesIn(scripts()),
                       ::testing::Values(Arguments{"LongHelp", "--help", true},
                                         Arguments{"ShortHelp", "-h", true},
                                         Arguments{"UnknownOption", "--no-such-option", false})),
    [](const auto& info) {
        std::string name = std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
        std::ranges::replace_if(
            name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

} // namespace

// Every script of scripts/ answers --help and -h with its usage and does nothing else,
// and refuses an option it does not know with that usage and status 2. The commands a
// script would act with lie first on its PATH as stand-ins that note each call, so a
// script that takes an option for a build name, a package list or a command is caught
// before it builds, installs or runs anything.
#include "shell/src/main/tests/process.hpp"

#include <algorithm>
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

// The scripts of scripts/ (the files that start with "#!"), by name.
std::vector<std::string> scripts() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ZUVO_SCRIPTS_DIR)) {
        std::string start(2, '\0');
        std::ifstream(entry.path()).read(start.data(), 2);
        if (entry.is_regular_file() && start == "#!") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::ranges::sort(names);
    return names;
}

// What a script may act with; none of it may run for these arguments.
constexpr const char* acting_commands[] = {"apt-get",    "cmake", "ctest",   "dbus-send",
                                           "dpkg-query", "flock", "ninja",   "npm",
                                           "setpriv",    "sudo",  "timeout", "unshare"};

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
                                (folder_ / "bin").string() + ":'\"$PATH\" '" + ZUVO_SCRIPTS_DIR +
                                "/" + script + "' '" + argument + "' >out 2>err </dev/null")
                                .exit_code;
        return {status, read_file(folder_ / "out"), read_file(folder_ / "err"),
                read_file(folder_ / "called")};
    }

    fs::path folder_;
};

TEST_P(ScriptHelp, AnswersWithItsUsageAndDoesNothingElse) {
    const auto& [script, arguments] = GetParam();
    const auto usage_line = "Usage: scripts/" + script + " ";
    const Answer answer = run(script, arguments.argument);
    EXPECT_EQ(answer.called, "") << "it acted on " << arguments.argument;
    if (arguments.known) {
        EXPECT_EQ(answer.status, 0) << answer.err;
        EXPECT_TRUE(answer.out.starts_with(usage_line)) << answer.out;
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
        std::ranges::replace(name, '-', '_');
        return name;
    });

} // namespace

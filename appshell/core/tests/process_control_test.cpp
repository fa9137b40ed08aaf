#include "appshell/core/process_control.hpp"

#include <array>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

struct Finished {
    int exit_code = -1;
    std::string output;
};

// Runs the command through the shell and collects its standard output.
Finished run(const std::string& command) {
    Finished finished;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return finished;
    }
    std::array<char, 256> chunk{};
    while (const auto got = std::fread(chunk.data(), 1, chunk.size(), pipe)) {
        finished.output.append(chunk.data(), got);
    }
    const int status = pclose(pipe);
    finished.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return finished;
}

TEST(ProcessControl, ANewStartKeepsTheArgumentsAndDropsTheDescriptors) {
    const auto finished =
        run(std::string("env -u PROBE_RESTARTED ") + PROBE_PATH + " one 'two words' ''");
    EXPECT_EQ(finished.exit_code, 23);
    EXPECT_EQ(finished.output, "descriptor closed\n[one]\n[two words]\n[]\n");
}

TEST(ProcessControl, EndingTheProcessFlushesOutputAndKeepsTheCode) {
    const auto finished = run(std::string(PROBE_PATH) + " exit 7");
    EXPECT_EQ(finished.exit_code, 7);
    EXPECT_EQ(finished.output, "before exit");
}

TEST(ProcessControl, ReadsItsOwnCommandLine) {
    const auto line = appshell::read_process_command_line();
    ASSERT_TRUE(line) << line.error();
    EXPECT_TRUE(line->program.ends_with("/appshell_core_tests")) << line->program;
    ASSERT_FALSE(line->arguments.empty());
}

struct ProgramFileCase {
    const char* file;
    bool replaced; // by a new file while the program runs
};

class ProgramPath : public testing::TestWithParam<ProgramFileCase> {};

TEST_P(ProgramPath, NamesTheFileWhereTheProgramLies) {
    namespace fs = std::filesystem;
    std::string name = (fs::temp_directory_path() / "process-control-XXXXXX").string();
    const fs::path folder = ::mkdtemp(name.data());
    const auto program = folder / GetParam().file;
    fs::copy_file(PROBE_PATH, program);

    const auto finished =
        run("'" + program.string() + "' program-path " + (GetParam().replaced ? "replaced" : ""));

    EXPECT_EQ(finished.exit_code, 0);
    // The path itself, then the program of the command line.
    EXPECT_EQ(finished.output, program.string() + "\n" + program.string() + "\n");
    fs::remove_all(folder);
}

// The kernel's " (deleted)" goes; a file that is really called so keeps its name.
INSTANTIATE_TEST_SUITE_P(ProcessControl, ProgramPath,
                         testing::Values(ProgramFileCase{"zuvo-client", false},
                                         ProgramFileCase{"zuvo-client", true},
                                         ProgramFileCase{"zuvo-client (deleted)", false},
                                         ProgramFileCase{"zuvo-client (deleted)", true}));

} // namespace

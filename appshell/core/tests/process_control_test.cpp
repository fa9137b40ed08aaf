/*
 * Runs the probe program at PROBE_PATH through the shell and checks its exit code and standard
 * output. The cases cover a new start that keeps its arguments and closes the descriptor opened
 * before it, end_process flushing buffered output, and the test binary reading its own command
 * line. The ProgramFile cases copy the probe into a fresh temporary folder, including under a name
 * that itself ends in " (deleted)", and let it replace or delete its own file while running.
 */
#include "appshell/core/process_control.hpp"

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct Finished {
    int exit_code = -1;
    std::string output;
};

// Runs the command through the shell and collects its standard output.
Finished run(const std::string& command) {
    Finished finished;
    FILE* pipe = popen(command.c_str(), "r");
    // A failed popen leaves exit_code at -1 and output empty.
    if (pipe == nullptr) {
        return finished;
    }
    std::array<char, 256> chunk{};
    // fread returns 0 at end of stream, which ends the loop.
    while (const auto got = std::fread(chunk.data(), 1, chunk.size(), pipe)) {
        finished.output.append(chunk.data(), got);
    }
    const int status = pclose(pipe);
    // Only a normal exit gives a code; death by a signal is reported as -1, the same as a failed
    // popen.
    finished.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return finished;
}

TEST(ProcessControl, ANewStartKeepsTheArgumentsAndDropsTheDescriptors) {
    // Removing PROBE_RESTARTED makes the probe take its first-start branch; the empty '' argument
    // must come back as "[]", and 23 is the code only the restarted probe returns.
    const auto finished =
        run(std::string("env -u PROBE_RESTARTED ") + PROBE_PATH + " one 'two words' ''");
    EXPECT_EQ(finished.exit_code, 23);
    EXPECT_EQ(finished.output,
              "descriptor closed\nruns the file at its start path\n[one]\n[two words]\n[]\n");
}

TEST(ProcessControl, EndingTheProcessFlushesOutputAndKeepsTheCode) {
    // "before exit" has no newline and goes to a pipe, so it is still buffered; it appears only if
    // end_process flushes standard output.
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

// How the program's own file changes while it runs (see the probe).
struct ProgramFileCase {
    const char* file;
    const char* change; // "", "replaced", "deleted", each also "-linked"
    // Gives readable parameter text in failure messages, showing "unchanged" for the empty change.
    friend void PrintTo(const ProgramFileCase& c, std::ostream* out) {
        *out << c.file << " " << (*c.change == '\0' ? "unchanged" : c.change);
    }
};

class ProgramFile : public testing::TestWithParam<ProgramFileCase> {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so it needs the writable buffer of name.
        std::string name = (fs::temp_directory_path() / "process-control-XXXXXX").string();
        folder_ = ::mkdtemp(name.data());
        program_ = folder_ / GetParam().file;
        fs::copy_file(PROBE_PATH, program_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Both "deleted" and "deleted-linked" count as deleted.
    bool deleted() const { return std::string_view(GetParam().change).starts_with("deleted"); }

    fs::path folder_;
    fs::path program_;
};

TEST_P(ProgramFile, ThePathNamesTheFileNowAtTheStartPath) {
    // The path is quoted because one file name contains a space and parentheses.
    const auto finished =
        run("'" + program_.string() + "' program-path '" + GetParam().change + "'");

    EXPECT_EQ(finished.exit_code, 0);
    // The path itself, then the program of the command line.
    const auto expected = deleted()
                              ? "the program file " + program_.string() + " no longer exists\n"
                              : program_.string() + "\n";
    // Output comes from running_program_path and from the command line's program, and both must
    // report the same path or the same error.
    EXPECT_EQ(finished.output, expected + expected);
}

TEST_P(ProgramFile, ANewStartRunsTheFileNowAtTheStartPath) {
    // 2>&1 merges the probe's error message for a failed new start into the captured output.
    const auto finished = run("env -u PROBE_RESTARTED '" + program_.string() + "' restart-after '" +
                              GetParam().change + "' 2>&1");

    // With the file gone, replace_process_with_new_start fails, and the probe prints its error and
    // exits with 1.
    if (deleted()) {
        EXPECT_EQ(finished.exit_code, 1);
        EXPECT_EQ(finished.output, "cannot start the program anew: the program file " +
                                       program_.string() + " no longer exists\n");
    } else {
        // Otherwise the restarted probe must run the file now at the path (same device and inode),
        // not the old one it was started from.
        EXPECT_EQ(finished.exit_code, 23) << finished.output;
        EXPECT_EQ(finished.output,
                  std::string("descriptor closed\nruns the file at its start path\n"
                              "[restart-after]\n[") +
                      GetParam().change + "]\n");
    }
}

// The kernel's " (deleted)" goes, also while a hard link keeps the old file; a file
// that is really called so keeps its name.
INSTANTIATE_TEST_SUITE_P(
    ProcessControl, ProgramFile,
    testing::Values(ProgramFileCase{"zuvo-client", ""}, ProgramFileCase{"zuvo-client", "replaced"},
                    ProgramFileCase{"zuvo-client", "replaced-linked"},
                    ProgramFileCase{"zuvo-client", "deleted"},
                    ProgramFileCase{"zuvo-client", "deleted-linked"},
                    ProgramFileCase{"zuvo-client (deleted)", ""},
                    ProgramFileCase{"zuvo-client (deleted)", "replaced"},
                    ProgramFileCase{"zuvo-client (deleted)", "replaced-linked"}),
    [](const auto& info) {
        // gtest names allow only letters, digits and underscores, so spaces, hyphens and
        // parentheses in the file and change all become '_'.
        std::string name = std::string(info.param.file) + "_" + info.param.change;
        for (auto& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

} // namespace

#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace appshell {

// Flushes the standard streams and ends the process with the code at once: no
// destructors run, so threads still at work cannot trip over torn-down state.
[[noreturn]] void end_process(int code);

// The file this process was started from (/proc/self/exe). When that file was
// replaced or removed since the start (an installed update, a package upgrade),
// the kernel adds " (deleted)" to its name, also while another hard link keeps
// the old file; the path given is then the name without it, where the replacement
// now lies, and an error when nothing lies there any more.
std::expected<std::filesystem::path, std::string> running_program_path();

// The program file and arguments of this process: the file as
// `running_program_path` names it, so a new start runs the file now there, and
// the arguments as the kernel recorded them.
struct ProcessCommandLine {
    std::string program;
    std::vector<std::string> arguments; // arguments[0] is the name it was started as
};
std::expected<ProcessCommandLine, std::string> read_process_command_line();

// Replaces the process with a new start of the same program, arguments and
// environment. Descriptors other than the standard streams are not inherited.
// Returns only when the new start could not be made.
std::expected<void, std::string> replace_process_with_new_start();

} // namespace appshell

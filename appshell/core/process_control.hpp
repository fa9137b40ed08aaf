#pragma once

#include <expected>
#include <string>
#include <vector>

namespace appshell {

// Flushes the standard streams and ends the process with the code at once: no
// destructors run, so threads still at work cannot trip over torn-down state.
[[noreturn]] void end_process(int code);

// The program file and arguments of this process, as the kernel recorded them.
// A program file replaced on disk since the start (an installed update) is named
// by its path, so a new start runs the new file.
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

// Starting a program without a shell and collecting what it leaves.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace appshell {

struct ChildOutcome {
    // The exit code, or the signal that ended it.
    std::optional<int> code{};
    std::optional<int> signal{};
    // Up to `max_output` bytes of each stream; the rest is read and dropped.
    std::string stdout_bytes{};
    std::string stderr_bytes{};
};

inline constexpr std::size_t max_output = 1024 * 1024;

// Runs `program` with `args` (argv[0] is the program's path), standard input from /dev/null,
// no descriptors of ours but the two output pipes, and the program's environment; waits for
// its end. Blocks: call it from the blocking pool.
std::expected<ChildOutcome, std::string> run_child(const std::filesystem::path& program,
                                                   const std::vector<std::string>& args);

} // namespace appshell

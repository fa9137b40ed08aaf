#pragma once

// The processes of a program under test, from /proc: what it started, and whether
// they are gone.
#include <filesystem>
#include <set>
#include <string_view>
#include <sys/types.h>

namespace zuvo::road {

// The processes below `root` (children, theirs, and so on), `root` not included.
std::set<pid_t> descendants(pid_t root);

// The program file a process runs, or an empty path once it has gone.
std::filesystem::path program_of(pid_t pid);

bool alive(pid_t pid);

// The live processes whose environment holds `entry` ("NAME=VALUE"): whatever a
// program started with it in its environment started in turn, wherever it moved in
// the process tree.
std::set<pid_t> processes_with(std::string_view entry);

} // namespace zuvo::road

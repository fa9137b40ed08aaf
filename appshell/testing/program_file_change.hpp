#pragma once

// What an installed update or a package upgrade does to the file of a running program,
// for a test program to do to its own file.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace appshell::testing {

// "replaced" renames a copy of the file over it, "deleted" removes it, and with
// "-linked" (a backup, a deployment by hard link) another hard link keeps the old
// file; "" leaves it. False when that could not be done.
inline bool change_program_file(const std::string& program, std::string_view change) {
    const bool linked = change.ends_with("-linked");
    if (linked && ::link(program.c_str(), (program + ".old").c_str()) != 0) {
        return false;
    }
    if (change == "deleted" || change == "deleted-linked") {
        return ::unlink(program.c_str()) == 0;
    }
    if (change == "replaced" || change == "replaced-linked") {
        std::error_code error;
        std::filesystem::copy_file(program, program + ".new", error);
        if (!error) {
            std::filesystem::rename(program + ".new", program, error);
        }
        return !error;
    }
    return change.empty();
}

} // namespace appshell::testing

// What an update may install, and over what: never a file this machine cannot start, and
// never over a program file that a build made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace appshell::updater {

// True for an executable in the running program's own format: an ELF file of its class,
// byte order and machine, of the executable or position-independent kind. A file that is
// not (a text, a program for another processor) would leave the user with a program that
// cannot start.
bool runs_on_this_machine(std::span<const std::uint8_t> bytes);

// True when `program` is the file the build wrote at `build_output` (the same file, by
// whatever name). A demo or test build runs from its build's own file: a release put there
// is no program of that build, and the next build would take it for its own output.
bool is_build_output(const std::filesystem::path& program,
                     const std::filesystem::path& build_output);

// The refusals, which the page recognises to say them in the user's language.
std::string not_a_program_text(const std::filesystem::path& program);
std::string made_by_a_build_text(const std::filesystem::path& program);

} // namespace appshell::updater

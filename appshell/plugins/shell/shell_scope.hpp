// Which programs the shell plugin may start, and with which arguments.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace appshell {

// An argument slot that admits one of a few whole arguments: the validator's alternatives,
// separated by "|", each matched literally against the whole argument. A validator that uses
// any other pattern syntax admits nothing.
struct ArgValidator {
    std::string validator{};
};

// A slot is a fixed argument or a validator.
using ShellArg = std::variant<std::string, ArgValidator>;

// A program and its exact argument list: as many arguments as slots, each admitted by its
// slot. A sidecar is named relative to the folder of the program's own executable.
struct ShellProgram {
    std::string name{};
    bool sidecar = false;
    std::vector<ShellArg> args{};
};

// {"args": ["--ui", {"validator": "--daemon|--install|--uninstall"}], "name": "sidecar/daemon",
// "sidecar": true} of a grant is
// {.name = "sidecar/daemon", .sidecar = true,
//  .args = {"--ui", ArgValidator{"--daemon|--install|--uninstall"}}}.
struct ShellScope {
    std::vector<ShellProgram> allow{};
    std::vector<ShellProgram> deny{};
};

bool admits(const ShellScope& scope, std::string_view program, bool sidecar,
            const std::vector<std::string>& args);

} // namespace appshell

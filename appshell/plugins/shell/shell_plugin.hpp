// The shell plugin: web links opened with the desktop's handler, and the one companion
// program started within the scope.
//
//     builder.plugin(appshell::make_shell_plugin(
//         {.allow = {{.name = "sidecar/daemon", .sidecar = true,
//                     .args = {"--ui",
//                     appshell::ArgValidator{"--daemon|--install|--uninstall"}}}}}));
//
// Commands:
//   open {path: url} -> null: http and https links only.
//   execute {program, args: string[], options?: {sidecar}} -> {code, signal, stdout, stderr}:
//     only a program and argument list that the scope admits, started without a shell; a
//     sidecar lives beside the program's executable ("sidecar/daemon" is <folder>/sidecar/daemon).
//     Anything else: "program not allowed on the configured shell scope: {program}".
#pragma once

#include "appshell/core/plugin.hpp"
#include "appshell/plugins/shell/shell_scope.hpp"

#include <filesystem>
#include <memory>

namespace appshell {

std::unique_ptr<Plugin> make_shell_plugin(ShellScope scope);
// With the folder that sidecars are found in (the program's own folder above).
std::unique_ptr<Plugin> make_shell_plugin(ShellScope scope, std::filesystem::path program_folder);

} // namespace appshell

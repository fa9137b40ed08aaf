#pragma once

#include "appshell/core/app_handle.hpp"
#include "appshell/core/invocation.hpp"

#include <functional>
#include <optional>
#include <string>

namespace zuvo::invoke {

// An answer as one output line: {"ok":VALUE} or {"err":TEXT}, with an "id" member
// first when the request carried one (its JSON text).
std::string answer_line(const appshell::InvokeAnswer& answer,
                        const std::optional<std::string>& id_json = std::nullopt);

// Hands one command to the program's dispatcher on this thread, as the shell's main
// thread would, and returns: inline commands have answered by then, task commands
// answer later from the runtime. `on_answer` receives the answer exactly once.
void start_command(const std::string& command, std::string args_json,
                   const appshell::AppHandle& app,
                   std::function<void(appshell::InvokeAnswer)> on_answer);

// start_command, then waits for the answer and gives it as one output line.
std::string invoke_command(const std::string& command, std::string args_json,
                           const appshell::AppHandle& app);

} // namespace zuvo::invoke

#pragma once

#include "appshell/core/app_handle.hpp"
#include "appshell/core/invocation.hpp"

#include <string_view>

namespace zuvo::shell {

// The command dispatcher: matches the invocation's name against the 39 commands
// and answers it. Inline commands answer before it returns; task commands are
// started on the shell's task runtime and answer from there. A name that is not a
// command is answered "Command {} not found". Called on the main thread.
void invoke_handler(appshell::Invocation invocation, const appshell::AppHandle& app);

// Whether `name` is one of the 39 commands (exact bytes, no folding).
bool is_command(std::string_view name);

} // namespace zuvo::shell

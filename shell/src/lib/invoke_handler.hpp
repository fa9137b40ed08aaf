#pragma once

#include "appshell/core/app_handle.hpp"
#include "appshell/core/invocation.hpp"

#include <string_view>

namespace zuvo::shell {

// The command dispatcher: matches the invocation's name against the 39 commands,
// takes the invocation and answers it. Inline commands answer before it returns;
// task commands are started on the shell's task runtime and answer from there. A
// name that is not a command leaves the invocation unanswered and gives false.
// Called on the main thread.
bool invoke_handler(appshell::Invocation& invocation, const appshell::AppHandle& app);

// The dispatcher as a caller outside the bridge uses it: an unknown name is
// rejected with "Command {} not found", as the shell does.
void dispatch_command(appshell::Invocation invocation, const appshell::AppHandle& app);

// Whether `name` is one of the 39 commands (exact bytes, no folding).
bool is_command(std::string_view name);

} // namespace zuvo::shell

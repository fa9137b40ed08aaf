#pragma once

// A command's arguments, read by the shell framework's one reader, and giving its answer.

#include "appshell/core/command_arguments.hpp"
#include "appshell/core/invocation.hpp"
#include "shell/src/lib/command_result.hpp"

namespace zuvo::shell {

using appshell::CommandArguments;

// Resolves with the JSON value, or rejects with the error text.
void answer_command(CommandResult result, const appshell::Responder& responder);

} // namespace zuvo::shell

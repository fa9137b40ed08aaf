#pragma once

#include "appshell/core/app_handle.hpp"

#include <string>

namespace zuvo::invoke {

// Invokes one command through the program's dispatcher on this thread, as the
// shell's main thread would, waits for its answer and gives it as one output
// line: {"ok":VALUE} or {"err":TEXT}.
std::string invoke_command(const std::string& command, std::string args_json,
                           const appshell::AppHandle& app);

} // namespace zuvo::invoke

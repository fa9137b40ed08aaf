#pragma once

#include <string>

namespace appshell {

// The page script the shell injects at document start; it defines window.__ZUVO__
// (see README.md). `arch` is the real processor architecture.
std::string bridge_script(const std::string& arch);

// The name of the script-message handler the bridge posts to.
inline constexpr const char* bridge_handler_name = "zuvo";

} // namespace appshell

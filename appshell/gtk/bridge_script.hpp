#pragma once

#include <string>

namespace appshell {

// The page script the shell injects at document start into the main frame only; it
// defines window.__ZUVO__ (see README.md). `arch` is the real processor architecture;
// `frame_token` the web view's own secret, which every invocation carries, so that the
// native side tells the main frame's calls from any other frame's.
std::string bridge_script(const std::string& arch, const std::string& frame_token);

// The name of the script-message handler the bridge posts to.
inline constexpr const char* bridge_handler_name = "zuvo";

} // namespace appshell

#pragma once

#include "appshell/core/plugin.hpp"

#include <memory>

namespace appshell {

// The plugin "path":
// - resolve_directory {directory: "temp" | "appData" | "localData", path?: text}
//   answers the folder (with `path` joined to it) as an absolute path;
// - join {paths}, resolve {paths} (against the working folder), normalize {path},
//   basename {path, ext?}, dirname {path}, extname {path}, is_absolute {path}
//   do lexical arithmetic on "/"-separated paths (see path_text.hpp).
std::unique_ptr<Plugin> make_path_plugin();

} // namespace appshell

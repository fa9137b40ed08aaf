#pragma once

#include "appshell/core/plugin.hpp"

#include <memory>

namespace appshell {

// The page's process commands ("plugin:process|…"): `exit` {code} ends the
// program with the code, `restart` starts it anew with the same arguments.
// The page rarely hears back, since the process is gone; a restart that cannot
// be made is rejected with its reason.
std::unique_ptr<Plugin> make_process_plugin();

} // namespace appshell

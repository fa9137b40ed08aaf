#pragma once

#include "appshell/core/plugin.hpp"

#include <memory>

namespace appshell {

// The page's window commands ("plugin:window|…"): hiding and dragging the calling
// window, a toggle of its maximised state, and read-only queries of windows,
// monitors and the pointer. Actions answer null even when the window refuses
// them; their failures never reach the page.
std::unique_ptr<Plugin> make_window_plugin();

} // namespace appshell

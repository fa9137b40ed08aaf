#pragma once

#include "appshell/core/plugin.hpp"

#include <memory>

namespace appshell {

// The plugin "event". The page's handlers live in the page (the bridge's `listen`
// keeps them and every emitted event reaches them there), so:
// - listen {event} checks the name and answers a fresh listener number;
// - unlisten {event, eventId} checks both and answers null (an unknown or
//   already removed number is harmless);
// - emit {event, payload?} hands the payload (null when absent) to every page
//   listener of the event, as the program's own events go;
// - emit_to {target, event, payload?} does the same when the target (a window
//   label, or {label}) is the main window, and nothing otherwise.
std::unique_ptr<Plugin> make_event_plugin();

} // namespace appshell

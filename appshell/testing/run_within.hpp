// Runs a GUI test's application with a bound against a hang.
#pragma once

#include "appshell/gtk/application.hpp"

#include <chrono>
#include <gtk/gtk.h>

namespace appshell::testing {

// Runs the application until it quits. When `bound` passes first the main loop is
// ended and the answer is false; a bound not reached is removed, so it cannot end a
// later loop of the same process.
inline bool run_within(App& app, std::chrono::seconds bound) {
    bool timed_out = false;
    const guint guard = g_timeout_add_seconds(
        static_cast<guint>(bound.count()),
        [](gpointer data) {
            *static_cast<bool*>(data) = true;
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        &timed_out);
    app.run();
    if (!timed_out) {
        g_source_remove(guard);
    }
    return !timed_out;
}

} // namespace appshell::testing

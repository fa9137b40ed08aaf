#pragma once

#include <functional>

namespace appshell {

// Marks the calling thread as the one that owns GTK and WebKit. The builder calls
// it; everything GTK runs there.
void adopt_main_thread();
bool is_main_thread();

// Queues the work for the main loop (g_idle_add_full) and returns at once. Safe
// from any thread; work queued after the loop ended never runs.
void post_to_main(std::function<void()> work);

// Runs the work on the main thread and waits for it: directly when called there.
void run_on_main(const std::function<void()>& work);

} // namespace appshell

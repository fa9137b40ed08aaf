/*
 * Tracks which thread owns GTK and moves work onto it through GLib idle sources. post_to_main
 * hands the heap-held callable to the source, and run_on_main posts a wrapper that fulfils a
 * promise, then blocks the caller on its future.
 */
#include "appshell/gtk/main_thread.hpp"

#include <future>
#include <glib.h>
#include <memory>
#include <thread>

namespace appshell {

namespace {

// Default-constructed, it matches no thread, so is_main_thread is false everywhere until
// adopt_main_thread runs.
std::thread::id main_thread_id;

gboolean run_once(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void destroy_work(gpointer data) {
    std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(data));
}

} // namespace

void adopt_main_thread() {
    main_thread_id = std::this_thread::get_id();
}

bool is_main_thread() {
    return std::this_thread::get_id() == main_thread_id;
}

void post_to_main(std::function<void()> work) {
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    g_idle_add_full(G_PRIORITY_DEFAULT, run_once, owned.release(), destroy_work);
}

void run_on_main(const std::function<void()>& work) {
    if (is_main_thread()) {
        work();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    post_to_main([&work, done] {
        work();
        done->set_value();
    });
    finished.wait();
}

} // namespace appshell

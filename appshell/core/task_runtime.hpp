#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

namespace appshell {

// The shell's task runtime: a pool of worker threads that runs every task the
// program starts, plus a separate pool for blocking calls (name look-ups) so that
// they never occupy a worker. Created once, on first use, and kept for the life of
// the process.
//
// The workers share one scheduler that keeps the work a worker starts on that
// worker: what a task resumes, posts or spawns, and the completions of the
// sockets and timers it waits on, run on the thread that got them rather than
// waking an idle one for each. A request and its answer thus cross no more
// threads than they must. Work that comes from outside the runtime (the
// page's thread starting a command) wakes an idle worker, so tasks started
// together still run side by side. A task never blocks its worker waiting for
// work it started itself: that work would wait behind it.
class TaskRuntime {
  public:
    explicit TaskRuntime(std::size_t workers, std::size_t blocking_threads);
    ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    boost::asio::any_io_executor executor();
    boost::asio::any_io_executor blocking_executor();

    // Starts the task detached: nobody joins it, it runs to its end on its own.
    // An exception escaping the task ends that task alone (it is written to
    // standard error); the runtime goes on.
    void spawn(boost::asio::awaitable<void> task);

    // Stops accepting work and joins the threads. Tests use it; the program never
    // stops its runtime.
    void stop();

  private:
    boost::asio::io_context workers_;
    // Keeps the workers running while no task is pending; gone once stopped.
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>
        keep_running_;
    std::vector<std::thread> threads_;
    boost::asio::thread_pool blocking_;
};

// The process-wide runtime, created on the first call.
TaskRuntime& task_runtime();

// Obtains the runtime (creating it when needed) and starts the task detached.
void spawn_task(boost::asio::awaitable<void> task);

} // namespace appshell

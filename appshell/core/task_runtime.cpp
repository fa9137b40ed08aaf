#include "appshell/core/task_runtime.hpp"

#include "common/util/exception_text.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <cstdio>
#include <exception>
#include <thread>

namespace appshell {

namespace {

std::size_t default_workers() {
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

// Blocking look-ups are rare and short; a handful of threads is plenty.
constexpr std::size_t blocking_threads = 8;

// The scheduler hint for "one thread": completions stay with the thread that
// produced them and nothing wakes a second thread on their account. It keeps
// its locks, so several threads may run the scheduler.
constexpr int keep_work_on_its_thread = 1;

} // namespace

TaskRuntime::TaskRuntime(std::size_t workers, std::size_t blocking_threads)
    : workers_(keep_work_on_its_thread), keep_running_(workers_.get_executor()),
      blocking_(blocking_threads) {
    threads_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        threads_.emplace_back([this] { workers_.run(); });
    }
}

TaskRuntime::~TaskRuntime() {
    stop();
}

boost::asio::any_io_executor TaskRuntime::executor() {
    return workers_.get_executor();
}

boost::asio::any_io_executor TaskRuntime::blocking_executor() {
    return blocking_.get_executor();
}

void TaskRuntime::spawn(boost::asio::awaitable<void> task) {
    // A task that fails ends alone, as a detached task does; the program goes on.
    boost::asio::co_spawn(workers_, std::move(task), [](std::exception_ptr error) {
        if (error) {
            std::fprintf(stderr, "task ended with an exception: %s\n",
                         zuvo::exception_text(error).c_str());
        }
    });
}

void TaskRuntime::stop() {
    keep_running_.reset();
    workers_.stop();
    blocking_.stop();
    for (auto& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    blocking_.join();
}

TaskRuntime& task_runtime() {
    static TaskRuntime runtime(default_workers(), blocking_threads);
    return runtime;
}

void spawn_task(boost::asio::awaitable<void> task) {
    task_runtime().spawn(std::move(task));
}

} // namespace appshell

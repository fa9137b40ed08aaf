/*
 * Tests TaskRuntime: spawned coroutines run detached and at the same time, a task that throws is
 * reported on the standard error stream without stopping later tasks, and task_runtime() returns
 * one process-wide object.
 */
#include "appshell/core/task_runtime.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Coroutine lambdas must not capture: the closure dies before the frame does, so
// the tasks take what they need as parameters.
boost::asio::awaitable<void> hold_worker(std::promise<void>& waiting,
                                         std::shared_future<void> released) {
    waiting.set_value();
    released.wait(); // occupies one worker until the second task has run
    co_return;
}

boost::asio::awaitable<void> wait_then_signal(std::promise<void>& done) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 1ms);
    co_await timer.async_wait(boost::asio::use_awaitable);
    done.set_value();
}

TEST(TaskRuntime, SpawnedTasksRunDetachedAndConcurrently) {
    // The first task blocks its thread inside a plain wait, not at a co_await, so the second task
    // can finish only on another thread.
    appshell::TaskRuntime runtime(2, 1);
    std::promise<void> first_waiting;
    std::promise<void> release;
    std::promise<void> second_done;

    runtime.spawn(hold_worker(first_waiting, release.get_future().share()));
    // Waiting here ensures the first task already holds its thread before the second is spawned.
    first_waiting.get_future().wait();
    runtime.spawn(wait_then_signal(second_done));

    EXPECT_EQ(second_done.get_future().wait_for(5s), std::future_status::ready);
    // Ends the blocking wait so the held thread is freed before the runtime goes out of scope.
    release.set_value();
}

boost::asio::awaitable<void> fail() {
    throw std::runtime_error("broken");
    co_return;
}

TEST(TaskRuntime, AFailingTaskEndsAloneAndTheRuntimeGoesOn) {
    appshell::TaskRuntime runtime(1, 1);
    ::testing::internal::CaptureStderr();
    runtime.spawn(fail());
    std::promise<void> done;
    runtime.spawn(wait_then_signal(done));
    EXPECT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "task ended with an exception: broken\n");
}

TEST(TaskRuntime, ProcessWideRuntimeIsCreatedOnce) {
    // Two calls must yield the same address.
    EXPECT_EQ(&appshell::task_runtime(), &appshell::task_runtime());
}

} // namespace

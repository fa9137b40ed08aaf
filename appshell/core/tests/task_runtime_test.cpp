#include "appshell/core/task_runtime.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <future>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(TaskRuntime, SpawnedTasksRunDetachedAndConcurrently) {
    appshell::TaskRuntime runtime(2, 1);
    std::promise<void> first_waiting;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> second_done;

    runtime.spawn([&]() -> boost::asio::awaitable<void> {
        first_waiting.set_value();
        released.wait(); // occupies one worker until the second task has run
        co_return;
    }());
    first_waiting.get_future().wait();
    runtime.spawn([&]() -> boost::asio::awaitable<void> {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 1ms);
        co_await timer.async_wait(boost::asio::use_awaitable);
        second_done.set_value();
    }());

    EXPECT_EQ(second_done.get_future().wait_for(5s), std::future_status::ready);
    release.set_value();
}

TEST(TaskRuntime, ProcessWideRuntimeIsCreatedOnce) {
    EXPECT_EQ(&appshell::task_runtime(), &appshell::task_runtime());
}

} // namespace

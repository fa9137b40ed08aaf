#pragma once

#include "appshell/core/task_runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>
#include <stdexcept>

namespace zuvo::speedtest::testing {

// Runs a command body as a task on the shell's runtime, as the dispatcher does, and
// waits for its answer; a body that has not answered within `limit` fails the test.
template <class T>
T run_task(boost::asio::awaitable<T> task, std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto answer = boost::asio::co_spawn(appshell::task_runtime().executor(), std::move(task),
                                        boost::asio::use_future);
    if (answer.wait_for(limit) != std::future_status::ready) {
        throw std::runtime_error("the task did not answer in time");
    }
    return answer.get();
}

} // namespace zuvo::speedtest::testing

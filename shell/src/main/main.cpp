// The program's entry: an entry runtime carries the main task, which runs the
// application on the main thread.
#include "common/util/exception_text.hpp"
#include "common/util/fatal.hpp"
#include "shell/src/lib/run.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <optional>
#include <thread>

namespace {

boost::asio::awaitable<void> async_main() {
    zuvo::shell::run();
    co_return;
}

void main_entry() {
    std::optional<boost::asio::thread_pool> workers;
    std::optional<boost::asio::io_context> main_task;
    try {
        workers.emplace(std::max(1u, std::thread::hardware_concurrency()));
        main_task.emplace();
    } catch (const std::exception&) {
        zuvo::fatal("Failed building the Runtime");
    }
    // The main task runs on this thread, inside this blocking call. An exception
    // out of it is a failure the program cannot go on from, never a clean end.
    boost::asio::co_spawn(*main_task, async_main(), [](std::exception_ptr error) {
        if (error) {
            zuvo::fatal(zuvo::exception_text(error));
        }
    });
    main_task->run();
}

} // namespace

int main() {
    main_entry();
}

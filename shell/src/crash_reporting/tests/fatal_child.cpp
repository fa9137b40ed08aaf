// Starts crash reporting as the program does and then fails fatally, on the main
// thread or inside a task of a thread pool (as a command task would):
//   crash-fatal-child <address> <message> [main|task]
#include "common/util/fatal.hpp"
#include "shell/src/lib/crash_reporting.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <string_view>

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    auto reporting = zuvo::shell::start_crash_reporting({argv[1], "zuvo@0.9.0", "production"});
    const std::string_view message = argv[2];
    if (argc > 3 && std::string_view(argv[3]) == "task") {
        boost::asio::thread_pool pool(2);
        boost::asio::post(pool, [message] { zuvo::fatal(message); });
        pool.join();
        return 3;
    }
    zuvo::fatal(message);
}

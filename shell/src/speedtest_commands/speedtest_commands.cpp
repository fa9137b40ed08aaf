#include "shell/src/speedtest_commands/speedtest_commands.hpp"

#include "shell/src/speedtest_commands/cancel_slot.hpp"

namespace zuvo::speedtest {

boost::asio::awaitable<shell::CommandResult> speedtest_start(appshell::AppHandle, std::string) {
    co_return std::unexpected(std::string("Speed test is not available yet"));
}

boost::asio::awaitable<shell::CommandResult> speedtest_cancel() {
    speedtest_cancel_slot().cancel();
    co_return shell::json_null();
}

} // namespace zuvo::speedtest

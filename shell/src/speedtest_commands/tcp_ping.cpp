/*
 * Times one TCP connect and answers the elapsed time as a JSON number of milliseconds. It passes
 * any error text from the measurement through unchanged. The runtime's blocking executor is handed
 * to the measurement.
 */
#include "appshell/core/task_runtime.hpp"
#include "shell/src/speedtest_commands/speedtest_commands.hpp"
#include "zuvo-speedtest/src/lib/tcp_connect.hpp"

#include <chrono>

namespace zuvo::speedtest {

boost::asio::awaitable<shell::CommandResult> tcp_ping(std::string host, std::uint16_t port,
                                                      std::uint32_t timeout_ms) {
    const auto elapsed =
        co_await measure_tcp_connect(std::move(host), port, std::chrono::milliseconds(timeout_ms),
                                     appshell::task_runtime().blocking_executor());
    if (!elapsed) {
        co_return std::unexpected(elapsed.error());
    }
    // Whole milliseconds, the fraction dropped, kept to the low 32 bits.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(*elapsed).count();
    // Going through uint64 and then uint32 keeps only the low 32 bits, so 4294967297 ms would
    // answer 1.
    const auto answer = static_cast<std::uint32_t>(static_cast<std::uint64_t>(millis));
    // The number travels as its decimal text; 42 ms gives the text 42.
    co_return shell::Json{std::to_string(answer)};
}

} // namespace zuvo::speedtest

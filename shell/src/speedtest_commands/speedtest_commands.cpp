#include "shell/src/speedtest_commands/speedtest_commands.hpp"

#include "shell/src/speedtest_commands/cancel_slot.hpp"
#include "shell/src/speedtest_commands/progress_sink.hpp"
#include "zuvo-speedtest/src/lib/speedtest_engine.hpp"

namespace zuvo::speedtest {

boost::asio::awaitable<shell::CommandResult> speedtest_start(appshell::AppHandle app,
                                                             std::string config) {
    // A configuration that does not read changes nothing, not even a running test.
    auto read = read_speedtest_config(config);
    if (!read) {
        co_return std::unexpected(std::move(read.error()));
    }
    const CancelToken token;
    speedtest_cancel_slot().arm(token);

    ProgressSink sink = [app](SpeedtestProgress progress) {
        emit_speedtest_progress(app, std::move(progress));
    };
    const auto outcome = co_await run_speedtest(std::move(*read), token, std::move(sink));
    // A newer run's token stays in the slot.
    speedtest_cancel_slot().release(token);
    if (!outcome) {
        co_return std::unexpected(outcome.error());
    }
    co_return shell::json_null();
}

boost::asio::awaitable<shell::CommandResult> speedtest_cancel() {
    speedtest_cancel_slot().cancel();
    co_return shell::json_null();
}

} // namespace zuvo::speedtest

/*
 * Turns each progress record into JSON and emits it as one app event, discarding whatever the emit
 * call returns.
 */
#include "shell/src/speedtest_commands/progress_sink.hpp"

namespace zuvo::speedtest {

void emit_speedtest_progress(const appshell::AppHandle& app, SpeedtestProgress progress) {
    (void)app.emit_event("speedtest-progress", speedtest_progress_to_json(progress));
}

} // namespace zuvo::speedtest

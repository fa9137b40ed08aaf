#pragma once

#include "appshell/core/app_handle.hpp"
#include "zuvo-speedtest/src/lib/speedtest_progress.hpp"

namespace zuvo::speedtest {

// Emits the record as "speedtest-progress" to every listener. A refused emit is
// dropped: the run goes on as if it had been delivered.
void emit_speedtest_progress(const appshell::AppHandle& app, SpeedtestProgress progress);

} // namespace zuvo::speedtest

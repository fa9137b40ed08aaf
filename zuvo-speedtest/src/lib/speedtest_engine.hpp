#pragma once

#include "zuvo-speedtest/src/lib/cancel_token.hpp"
#include "zuvo-speedtest/src/lib/speedtest_config.hpp"
#include "zuvo-speedtest/src/lib/speedtest_progress.hpp"

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <string>

namespace zuvo::speedtest {

// Runs one speed test: ping and download against the first provider that passes
// both, then the upload to the first provider whose upload URL accepts it, every
// step reported to `sink` from this task. It only reads `token`, at fixed check
// points. Every outcome (done, every provider failed, cancelled) is success; the
// only error is "HTTP client error: {}", before anything was emitted.
boost::asio::awaitable<std::expected<void, std::string>>
run_speedtest(SpeedtestConfig config, CancelToken token, ProgressSink sink);

} // namespace zuvo::speedtest

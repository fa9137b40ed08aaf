#pragma once

// The engine's own steps. Each is awaited by its caller, so the record and the sink
// they receive by reference outlive them.

#include "common/http/client.hpp"
#include "zuvo-speedtest/src/lib/cancel_token.hpp"
#include "zuvo-speedtest/src/lib/speedtest_config.hpp"
#include "zuvo-speedtest/src/lib/speedtest_progress.hpp"

#include <array>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace zuvo::speedtest {

// Body sizes of the upload requests, in this order: 19,750,000 bytes in all.
inline constexpr std::array<std::size_t, 8> UPLOAD_SIZES = {
    250'000, 500'000, 1'000'000, 2'000'000, 4'000'000, 4'000'000, 4'000'000, 4'000'000};

struct ProviderResult {
    std::uint32_t ping_ms = 0;
    std::uint32_t download_mbps = 0;
};

std::chrono::milliseconds millis_setting(std::uint32_t millis);

boost::asio::awaitable<std::expected<ProviderResult, std::string>>
test_provider(http::Client client, const SpeedtestConfig& config, const Provider& provider,
              SpeedtestProgress& progress, const ProgressSink& sink, CancelToken token);

// Upper median of the successful pings, in whole milliseconds.
boost::asio::awaitable<std::expected<std::uint32_t, std::string>>
measure_ping(http::Client client, std::string ping_url, CancelToken token,
             std::chrono::milliseconds timeout, std::uint32_t count);

boost::asio::awaitable<std::expected<std::uint32_t, std::string>>
measure_download(http::Client client, const std::vector<DownloadSize>& download_urls,
                 const SpeedtestConfig& config, const SpeedtestProgress& progress,
                 const ProgressSink& sink, CancelToken token);

boost::asio::awaitable<std::expected<std::uint32_t, std::string>>
measure_upload(http::Client client, std::string upload_url, const SpeedtestConfig& config,
               const SpeedtestProgress& progress, const ProgressSink& sink, CancelToken token);

} // namespace zuvo::speedtest

/*
 * Describes the three configuration records to the shared JSON reader as named field lists. The
 * whole configuration is then read in one call, and any reader error becomes a single message
 * string.
 */
#include "zuvo-speedtest/src/lib/speedtest_config.hpp"

#include "common/json/reader.hpp"

#include <fmt/format.h>

namespace zuvo::speedtest {

// Field lists in declared order, which is also the order of the array form.
inline auto json_record(json::record_tag<DownloadSize>) {
    return json::record<DownloadSize>("DownloadSize", json::field("bytes", &DownloadSize::bytes),
                                      json::field("url", &DownloadSize::url));
}

inline auto json_record(json::record_tag<Provider>) {
    return json::record<Provider>("Provider", json::field("name", &Provider::name),
                                  json::field("ping_url", &Provider::ping_url),
                                  json::field("download_urls", &Provider::download_urls),
                                  json::field("upload_url", &Provider::upload_url));
}

inline auto json_record(json::record_tag<SpeedtestConfig>) {
    using C = SpeedtestConfig;
    // No range check is done here, so a zero ping_count or zero time-outs pass straight through to
    // the engine.
    return json::record<C>("SpeedtestConfig", json::field("providers", &C::providers),
                           json::field("ping_count", &C::ping_count),
                           json::field("ping_timeout_ms", &C::ping_timeout_ms),
                           json::field("download_timeout_ms", &C::download_timeout_ms),
                           json::field("upload_timeout_ms", &C::upload_timeout_ms),
                           json::field("min_test_duration_secs", &C::min_test_duration_secs),
                           json::field("progress_interval_ms", &C::progress_interval_ms));
}

std::expected<SpeedtestConfig, std::string> read_speedtest_config(std::string_view text) {
    // Unknown members are skipped whatever their depth.
    auto config = json::read<SpeedtestConfig>(
        text, json::ReadOptions{.skip_depth = json::SkipDepth::unlimited});
    if (!config) {
        // The reader's own error text follows the fixed prefix unchanged.
        return std::unexpected(fmt::format("Invalid config: {}", config.error().text()));
    }
    return std::move(*config);
}

} // namespace zuvo::speedtest

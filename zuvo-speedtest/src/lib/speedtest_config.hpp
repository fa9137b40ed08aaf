#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::speedtest {

// One file a provider offers for the download phase. `bytes` is the size the sender
// states; the engine never reads it.
struct DownloadSize {
    std::uint64_t bytes = 0;
    std::string url{};
    friend bool operator==(const DownloadSize&, const DownloadSize&) = default;
};

// A test server. Without an upload URL it takes no part in the upload phase.
struct Provider {
    std::string name{};
    std::string ping_url{};
    std::vector<DownloadSize> download_urls{};
    std::optional<std::string> upload_url{};
    friend bool operator==(const Provider&, const Provider&) = default;
};

// What the user interface sends with each start; the native side keeps no defaults.
struct SpeedtestConfig {
    std::vector<Provider> providers{};
    std::uint32_t ping_count = 0;
    std::uint32_t ping_timeout_ms = 0;
    std::uint32_t download_timeout_ms = 0;
    std::uint32_t upload_timeout_ms = 0;
    std::uint32_t min_test_duration_secs = 0;
    std::uint32_t progress_interval_ms = 0;
    friend bool operator==(const SpeedtestConfig&, const SpeedtestConfig&) = default;
};

// Reads the configuration text with the strict reader: each record as an object or
// an array of its fields, unknown keys skipped however deep, nothing after the value.
// A fault reads "Invalid config: {}" with the reader's message and position.
std::expected<SpeedtestConfig, std::string> read_speedtest_config(std::string_view text);

} // namespace zuvo::speedtest

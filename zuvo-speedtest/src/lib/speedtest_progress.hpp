#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zuvo::speedtest {

// One snapshot of a run's progress, the payload of "speedtest-progress". The run
// keeps one current record and hands copies of it to the sink.
struct SpeedtestProgress {
    // "ping", "download", "upload", "done" or "error".
    std::string phase{};
    std::optional<std::uint32_t> ping_ms{};
    std::optional<std::uint32_t> download_mbps{};
    std::optional<std::uint32_t> upload_mbps{};
    std::optional<std::string> provider{};
    std::optional<std::string> error{};
    std::optional<bool> retrying{};
    friend bool operator==(const SpeedtestProgress&, const SpeedtestProgress&) = default;
};

// Takes one record and delivers it; it never reports back to the run.
using ProgressSink = std::function<void(SpeedtestProgress)>;

// Compact JSON in field order; absent fields are left out, never written as null.
std::string speedtest_progress_to_json(const SpeedtestProgress& progress);

// A deep copy, field by field.
SpeedtestProgress clone_speedtest_progress(const SpeedtestProgress& progress);

// Hands the sink a copy carrying the interim figure; `progress` stays as it was.
void emit_download_progress(const SpeedtestProgress& progress, const ProgressSink& sink,
                            std::uint32_t mbps);
void emit_upload_progress(const SpeedtestProgress& progress, const ProgressSink& sink,
                          std::uint32_t mbps);

} // namespace zuvo::speedtest

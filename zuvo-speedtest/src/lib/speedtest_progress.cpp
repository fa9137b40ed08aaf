/*
 * Writes a progress snapshot as compact JSON and makes the copies that are handed to the sink.
 * phase is always written first, so every later field can begin with a comma, and absent optionals
 * write nothing at all.
 */
#include "zuvo-speedtest/src/lib/speedtest_progress.hpp"

#include "common/json/writer.hpp"

#include <string_view>

namespace zuvo::speedtest {

namespace {

// The key is copied without escaping, which holds for the fixed ASCII keys passed below.
void append_key(std::string& out, std::string_view key) {
    out += ",\"";
    out += key;
    out += "\":";
}

void append_field(std::string& out, std::string_view key,
                  const std::optional<std::uint32_t>& value) {
    if (value) {
        append_key(out, key);
        out += std::to_string(*value);
    }
}

void append_field(std::string& out, std::string_view key, const std::optional<std::string>& value) {
    if (value) {
        append_key(out, key);
        // String values, unlike keys, go through json::append_string.
        json::append_string(out, *value);
    }
}

void append_field(std::string& out, std::string_view key, const std::optional<bool>& value) {
    if (value) {
        append_key(out, key);
        out += *value ? "true" : "false";
    }
}

} // namespace

std::string speedtest_progress_to_json(const SpeedtestProgress& progress) {
    std::string out = "{\"phase\":";
    json::append_string(out, progress.phase);
    append_field(out, "ping_ms", progress.ping_ms);
    append_field(out, "download_mbps", progress.download_mbps);
    append_field(out, "upload_mbps", progress.upload_mbps);
    append_field(out, "provider", progress.provider);
    append_field(out, "error", progress.error);
    append_field(out, "retrying", progress.retrying);
    // Example: phase "download", ping_ms 12 and provider "A" give
    // {"phase":"download","ping_ms":12,"provider":"A"}.
    out += '}';
    return out;
}

SpeedtestProgress clone_speedtest_progress(const SpeedtestProgress& progress) {
    return progress;
}

void emit_download_progress(const SpeedtestProgress& progress, const ProgressSink& sink,
                            std::uint32_t mbps) {
    // Only the copy changes, so an interim rate never stays in the run's record; the engine sets
    // the final figure itself.
    auto copy = clone_speedtest_progress(progress);
    copy.download_mbps = mbps;
    sink(std::move(copy));
}

void emit_upload_progress(const SpeedtestProgress& progress, const ProgressSink& sink,
                          std::uint32_t mbps) {
    auto copy = clone_speedtest_progress(progress);
    copy.upload_mbps = mbps;
    sink(std::move(copy));
}

} // namespace zuvo::speedtest

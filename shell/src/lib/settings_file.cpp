/*
 * Answers whether the settings file allows crash reporting. Every failure along the way, from
 * opening the file to reading its JSON, answers true.
 */
#include "shell/src/lib/settings_file.hpp"

#include "common/json/reader.hpp"
#include "zuvo_build_settings.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace zuvo::shell {

namespace {

// The settings file's record: one switch, allowed when absent.
struct AppConfig {
    bool crash_reporting = true;
};

// Describes AppConfig to the JSON reader. with_default(true) makes a file without crash_reporting,
// such as {}, answer true.
auto json_record(json::record_tag<AppConfig>) {
    return json::record<AppConfig>(
        "AppConfig",
        json::field("crash_reporting", &AppConfig::crash_reporting).with_default(true));
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    // The FileCloser owner closes the file on every return. If fopen fails, as for a missing file,
    // the result is none.
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return std::nullopt;
    }
    std::string text;
    char chunk[8192];
    std::size_t count = 0;
    // Reads 8192-byte chunks until fread returns 0. ferror then separates a read error, which
    // gives none, from a normal end of file.
    while ((count = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        text.append(chunk, count);
    }
    if (std::ferror(file.get())) {
        return std::nullopt;
    }
    return text;
}

} // namespace

bool crash_reporting_allowed(std::string_view text) {
    if (!json::is_utf8(text)) {
        return true;
    }
    // Skipped members count against the nesting limit too.
    const auto config = json::read<AppConfig>(text, json::ReadOptions{json::SkipDepth::counted});
    return config ? config->crash_reporting : true;
}

bool read_crash_reporting_setting(const std::filesystem::path& path) {
    const auto text = read_whole_file(path);
    return text ? crash_reporting_allowed(*text) : true;
}

bool read_crash_reporting_setting() {
    return read_crash_reporting_setting(build_settings::settings_file);
}

} // namespace zuvo::shell

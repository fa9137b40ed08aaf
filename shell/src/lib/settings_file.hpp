#pragma once

#include <filesystem>
#include <string_view>

namespace zuvo::shell {

// Whether the machine-wide settings file allows crash reporting. Reads the file
// anew on every call and never fails: only a well-formed file whose
// `crash_reporting` is false says no; anything else (missing, unreadable, not
// strict JSON, wrong shape or type) answers true.
bool read_crash_reporting_setting();

// The same, for the settings file at `path` (tests).
bool read_crash_reporting_setting(const std::filesystem::path& path);

// The answer for a settings file holding `text`.
bool crash_reporting_allowed(std::string_view text);

} // namespace zuvo::shell

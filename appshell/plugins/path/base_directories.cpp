/*
 * Finds the local data and temporary folders from the environment, using a variable only when it
 * is set and starts with '/', else a default; local data has no final default and returns a
 * refusal text instead.
 */
#include "appshell/plugins/path/base_directories.hpp"

#include <cstdlib>

namespace appshell {

namespace {

const char* absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    // An unset, empty or relative value all give null, so callers treat the three alike.
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

} // namespace

std::expected<std::filesystem::path, std::string> local_data_dir() {
    if (const char* data = absolute_variable("XDG_DATA_HOME")) {
        return std::filesystem::path(data);
    }
    if (const char* home = absolute_variable("HOME")) {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return std::unexpected("neither XDG_DATA_HOME nor HOME names a folder");
}

std::filesystem::path temp_dir() {
    if (const char* temp = absolute_variable("TMPDIR")) {
        return temp;
    }
    return "/tmp";
}

} // namespace appshell

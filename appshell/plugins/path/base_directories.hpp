#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace appshell {

// The user's local data folder: $XDG_DATA_HOME when it is absolute, else
// $HOME/.local/share.
std::expected<std::filesystem::path, std::string> local_data_dir();
// The temporary folder: $TMPDIR when it is absolute, else /tmp.
std::filesystem::path temp_dir();

} // namespace appshell

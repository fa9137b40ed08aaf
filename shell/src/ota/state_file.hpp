#pragma once

#include "shell/src/ota/ota_state.hpp"

#include <expected>
#include <filesystem>
#include <string>

// "state.json" in the store's root, read and written as every file of the store is:
// without following a link (the root's own name included), without waiting on anything
// that is not a regular file, and within a size bound.
namespace zuvo::ota {

inline constexpr const char* state_file_name = "state.json";
inline constexpr const char* temporary_state_file_name = "state.json.tmp";

// The state as stored in the store `ota_root`; the empty state when the file is missing,
// unreadable, too large, not a regular file or not a state.
OtaState read_state_file(const std::filesystem::path& ota_root);

// Saves the state through the temporary file and a rename, both flushed to the disk with
// the folder, so that the file holds the old or the new state at every instant. Errors:
// the system's text when the root cannot be made or opened, "Failed to write temp state:
// {}", "Failed to rename state file: {}".
std::expected<void, std::string> save_state_file(const std::filesystem::path& ota_root,
                                                 const OtaState& state);

// Writes the state straight to the state file, making the root when missing; failures
// are ignored (the start-up repair).
void write_state_file_in_place(const std::filesystem::path& ota_root, const OtaState& state);

} // namespace zuvo::ota

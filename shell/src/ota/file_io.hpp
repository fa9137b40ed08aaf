#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// Whole-file reads and writes for the bundle store. Errors are the system's text
// ("No such file or directory (os error 2)").
namespace zuvo::ota {

std::expected<std::vector<std::uint8_t>, std::string>
read_whole_file(const std::filesystem::path& path);

// Creates or truncates the file and writes the bytes.
std::expected<void, std::string> write_whole_file(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes);

// As write_whole_file, then flushes the file to the disk, so that a rename that follows
// never exposes an empty or partial file after a power loss.
std::expected<void, std::string> write_file_durably(const std::filesystem::path& path,
                                                    std::span<const std::uint8_t> bytes);

// Flushes a folder's entries (a rename inside it) to the disk. Best effort.
void sync_folder(const std::filesystem::path& folder);

// Removes the file or folder with everything below it; failures are ignored, since
// every caller is a clean-up.
void remove_all_quietly(const std::filesystem::path& path);

} // namespace zuvo::ota

#pragma once

#include "common/util/unique_fd.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Whole-file reads and writes for the bundle store. Errors are the system's text
// ("No such file or directory (os error 2)"). A write never goes through a link: a link
// where the file should be is replaced by the file.
namespace zuvo::ota {

// The whole of the regular file at the path, its last name not followed: a link there, a
// pipe or a folder reads as an error.
std::expected<std::vector<std::uint8_t>, std::string>
read_regular_file(const std::filesystem::path& path);

// Nothing when the open file is a regular file; the system's error code otherwise (EISDIR
// for a folder, EINVAL for another kind of file).
std::expected<void, int> require_regular(const UniqueFd& file);

// The regular file `name` of the open folder, read whole without following a link at its
// name and without waiting: a link, a pipe, a device or a folder there reads as an error,
// as does a file of more than `max_size` bytes ("File too large (os error 27)").
std::expected<std::vector<std::uint8_t>, std::string>
read_regular_file_at(int folder, std::string_view name, std::size_t max_size);

// The rest of an open file, read to its end; more than `max_size` bytes is an error.
std::expected<std::vector<std::uint8_t>, std::string>
read_whole_file(const UniqueFd& file, std::size_t max_size = SIZE_MAX);

// Creates or empties the file `name` in the open folder and writes the bytes; whatever
// else stands at the name (a link, a pipe, a device) is replaced, never written through
// or waited on. With `durable`, flushes the file to the disk, so that a rename that
// follows never exposes an empty or partial file after a power loss.
std::expected<void, std::string> write_file_at(int folder, std::string_view name,
                                               std::span<const std::uint8_t> bytes, bool durable);

// Creates or empties the file at the path, as write_file_at does, writes the bytes and
// flushes the file to the disk.
std::expected<void, std::string> write_file_durably(const std::filesystem::path& path,
                                                    std::span<const std::uint8_t> bytes);

// Flushes a folder's entries (a rename inside it) to the disk. Best effort.
void sync_folder(const UniqueFd& folder);

// Removes the file or folder with everything below it; failures are ignored, since
// every caller is a clean-up.
void remove_all_quietly(const std::filesystem::path& path);

} // namespace zuvo::ota

/*
 * Reads and writes the store's state file relative to a root folder descriptor from
 * open_store_root. Reading turns every failure into the empty state. Saving writes the temporary
 * file, renames it over state.json and syncs the folder; the in-place writer writes state.json
 * directly and drops any error.
 */
#include "shell/src/ota/state_file.hpp"

#include "common/util/os_error.hpp"
#include "shell/src/ota/bundle_store.hpp"
#include "shell/src/ota/file_io.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <span>

namespace zuvo::ota {

namespace {

// A state holds two hashes and two version texts: far less than this.
constexpr std::size_t max_state_file_size = 1024 * 1024;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

OtaState read_state_file(const std::filesystem::path& ota_root) {
    // Here the root is opened with false, and the writers below pass true and make a missing root.
    // So reading does not make a missing root, which reads as the empty state, just like a missing
    // file.
    const auto root = open_store_root(ota_root, false);
    if (!root) {
        return {};
    }
    const auto bytes = read_regular_file_at(root->get(), state_file_name, max_state_file_size);
    if (!bytes) {
        return {};
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Text that reads as no state, an array for example, also falls back to the empty state.
    return parse_ota_state(text).value_or(OtaState{});
}

std::expected<void, std::string> save_state_file(const std::filesystem::path& ota_root,
                                                 const OtaState& state) {
    const auto root = open_store_root(ota_root, true);
    if (!root) {
        return std::unexpected(os_error_text(root.error()));
    }
    const auto text = ota_state_to_json(state);
    if (auto written = write_file_at(root->get(), temporary_state_file_name, bytes_of(text), true);
        !written) {
        return std::unexpected("Failed to write temp state: " + written.error());
    }
    // Both names are taken relative to the same open root, so the rename replaces state.json in
    // one step without resolving the path again.
    if (::renameat(root->get(), temporary_state_file_name, root->get(), state_file_name) != 0) {
        return std::unexpected("Failed to rename state file: " + os_error_text(errno));
    }
    sync_folder(*root);
    return {};
}

void write_state_file_in_place(const std::filesystem::path& ota_root, const OtaState& state) {
    if (const auto root = open_store_root(ota_root, true)) {
        (void)write_file_at(root->get(), state_file_name, bytes_of(ota_state_to_json(state)),
                            false);
    }
}

} // namespace zuvo::ota

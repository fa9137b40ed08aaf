/*
 * Implements the OtaManager members that locate bundle folders, save the state file and serve
 * files of the active bundle, plus the process-wide manager slot. The asset readers take
 * active_bundle_lock_ shared and only then call open_active_file, which expects that lock held. A
 * save takes the state for reading first, then the save lock for writing. The slot is filled once
 * at start-up and read by the commands and the scheme handler.
 */
#include "shell/src/ota/ota_manager.hpp"

#include "common/util/fatal.hpp"
#include "shell/src/ota/bundle_store.hpp"
#include "shell/src/ota/ota_paths.hpp"
#include "shell/src/ota/state_file.hpp"

#include <fmt/format.h>

namespace zuvo::ota {

OtaManager::OtaManager(appshell::AppHandle app, OtaState state, http::Client http,
                       OtaSettings settings)
    : app_handle_(std::move(app)), settings_(std::move(settings)), state_(state),
      active_bundle_(state.active_bundle_hash), http_(std::move(http)) {}

std::expected<std::filesystem::path, std::string>
OtaManager::bundle_dir(std::string_view hash) const {
    if (!is_valid_bundle_hash(hash)) {
        return std::unexpected(fmt::format("Invalid bundle hash: {}", hash));
    }
    return bundle_dir_in(ota_dir(app_handle_), hash);
}

boost::asio::awaitable<VoidResult> OtaManager::save_state() {
    // The state read lock is held while waiting for the save lock, so the bytes written are the
    // state as it stands when this save gets its turn.
    const auto state = co_await state_.read();
    const auto serial = co_await save_lock_.write();
    co_return save_state_file(ota_dir(app_handle_), *state);
}

std::optional<UniqueFd> OtaManager::open_active_file(std::string_view relative_path) const {
    // A recorded hash that fails the check counts as no bundle, so it never becomes a path
    // segment.
    if (!active_bundle_ || !is_valid_bundle_hash(*active_bundle_)) {
        return std::nullopt;
    }
    const auto bundles = open_bundles(ota_dir(app_handle_), false);
    if (!bundles) {
        return std::nullopt;
    }
    auto file = open_bundle_file(bundles->get(), *active_bundle_, relative_path);
    if (!file) {
        return std::nullopt;
    }
    return std::move(*file);
}

std::optional<std::filesystem::path>
OtaManager::resolve_bundle_asset(std::string_view relative_path) const {
    std::shared_lock lock(active_bundle_lock_);
    // Opening the file tells it is there as a regular file; it checks the hash first.
    if (!open_active_file(relative_path)) {
        return std::nullopt;
    }
    auto path = bundles_dir(ota_dir(app_handle_)) / *active_bundle_;
    // Both separators divide folder levels, as the page's paths may use either.
    std::size_t start = 0;
    // Using start <= size lets the loop take the last segment; repeated or trailing separators
    // give empty segments, which are skipped. For css\a.css: start 0 finds end 3 and appends
    // "css", then start 4 finds nothing, so end is 9 and "a.css" is appended, and start 10 ends
    // the loop.
    while (start <= relative_path.size()) {
        const auto end = std::min(relative_path.find_first_of("/\\", start), relative_path.size());
        if (end > start) {
            path /= relative_path.substr(start, end - start);
        }
        start = end + 1;
    }
    return path;
}

std::optional<UniqueFd> OtaManager::open_bundle_asset(std::string_view relative_path) const {
    std::shared_lock lock(active_bundle_lock_);
    return open_active_file(relative_path);
}

std::optional<std::string> OtaManager::active_bundle() const {
    std::shared_lock lock(active_bundle_lock_);
    return active_bundle_;
}

namespace {

std::mutex manager_cell_mutex;
std::shared_ptr<OtaManager> manager_cell;

} // namespace

std::shared_ptr<OtaManager> get_ota_manager() {
    std::lock_guard lock(manager_cell_mutex);
    return manager_cell;
}

// A second call is fatal rather than a replacement, so every shared_ptr already handed out still
// matches the slot.
void set_ota_manager(std::shared_ptr<OtaManager> manager) {
    std::lock_guard lock(manager_cell_mutex);
    if (manager_cell) {
        fatal("OTA manager already initialized");
    }
    manager_cell = std::move(manager);
}

} // namespace zuvo::ota

#pragma once

#include "appshell/core/app_handle.hpp"
#include "common/http/client.hpp"
#include "common/util/unique_fd.hpp"
#include "shell/src/lib/async_rw_lock.hpp"
#include "shell/src/ota/ota_manifest.hpp"
#include "shell/src/ota/ota_settings.hpp"
#include "shell/src/ota/ota_state.hpp"
#include "shell/src/ota/ota_status.hpp"
#include "shell/src/ota/progress_deadline.hpp"

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zuvo::ota {

using shell::AsyncRwLock;

using VoidResult = std::expected<void, std::string>;

// The one bundle manager of the process. Lock order: `state` before
// `pending_manifest`; `active_bundle` only alone, for a copy or an assignment; no
// lock across a network request or a wait.
class OtaManager {
  public:
    OtaManager(appshell::AppHandle app, OtaState state, http::Client http,
               OtaSettings settings = build_ota_settings());
    OtaManager(const OtaManager&) = delete;
    OtaManager& operator=(const OtaManager&) = delete;

    const appshell::AppHandle& app_handle() const { return app_handle_; }
    const OtaSettings& settings() const { return settings_; }

    // The bundle's folder in the store, or "Invalid bundle hash: {}".
    std::expected<std::filesystem::path, std::string> bundle_dir(std::string_view hash) const;

    // Writes the state through "state.json.tmp" and a rename. Overlapping saves are
    // serialised, so the file always holds one of the states saved.
    boost::asio::awaitable<VoidResult> save_state();

    boost::asio::awaitable<OtaStatus> get_status();

    // Asks the update server for a newer bundle, verifies its manifest and holds it;
    // answers the status afterwards. `bound`, when given, limits the whole exchange
    // with the server below the client's own time-outs.
    boost::asio::awaitable<std::expected<OtaStatus, std::string>>
    check_update(std::string js_version,
                 std::optional<std::chrono::milliseconds> bound = std::nullopt);

    // Puts the held update's files together in the store and records it as pending.
    // A file at hand is copied, not fetched: from an earlier copy of the bundle, the
    // compiled-in interface, this run, or the same path of the active bundle. The
    // active bundle's own folder is never replaced, not even by an update of the same
    // hash. Runs one at a time: a second run waits for the first. `stall_bound`, when
    // given, ends the run, without a further attempt, once it has waited on the server
    // that long without body bytes at `ProgressDeadline::min_rate`: one bound for all its
    // files and the gaps between them.
    boost::asio::awaitable<VoidResult>
    download_pending_bundle(std::optional<std::chrono::milliseconds> stall_bound = std::nullopt);

    // Removes every bundle, forgets the active and pending bundle and the held
    // manifest.
    boost::asio::awaitable<VoidResult> reset();

    // Makes the pending bundle the active one and removes the folder it replaces.
    boost::asio::awaitable<VoidResult> activate_pending();

    // Activates, then loads the ota origin in the main window, or tells the pages
    // with "ota-reload" when there is no main window.
    boost::asio::awaitable<VoidResult> hot_reload(appshell::AppHandle app);

    // The full path of a file of the active bundle when it is there as a regular file,
    // reached without following a link, else none.
    std::optional<std::filesystem::path> resolve_bundle_asset(std::string_view relative_path) const;

    // That file, opened for reading, else none: what the scheme serves.
    std::optional<UniqueFd> open_bundle_asset(std::string_view relative_path) const;

    // A copy of the active bundle hash the scheme serves.
    std::optional<std::string> active_bundle() const;

  private:
    friend class OtaManagerTestAccess;

    // The file at `relative_path` of the active bundle; `active_bundle_lock_` held.
    std::optional<UniqueFd> open_active_file(std::string_view relative_path) const;

    boost::asio::awaitable<std::expected<std::vector<std::uint8_t>, std::string>>
    download_asset(const OtaManifest& manifest, const OtaAsset& asset, ProgressDeadline& deadline);

    appshell::AppHandle app_handle_;
    OtaSettings settings_;
    AsyncRwLock<OtaState> state_;
    AsyncRwLock<std::optional<OtaManifest>> pending_manifest_;
    mutable std::shared_mutex active_bundle_lock_;
    std::optional<std::string> active_bundle_;
    // Saves take `state` for reading, so two may overlap; they share one temporary
    // file, so they take turns (used as a plain mutex: write only).
    AsyncRwLock<std::monostate> save_lock_;
    http::Client http_;
    // Held for a whole download: two runs for one bundle would share a staging folder.
    AsyncRwLock<std::monostate> download_lock_;
    // Counts resets (raised under `state` for writing). A reset takes a running
    // download's staging folder with it, so the download compares the count before
    // it puts its folder in place.
    std::atomic<std::uint64_t> resets_{0};
};

// The process-wide manager, or none before the start-up step has set it.
std::shared_ptr<OtaManager> get_ota_manager();

// Sets the process-wide manager; a second call ends the program with "OTA manager
// already initialized".
void set_ota_manager(std::shared_ptr<OtaManager> manager);

} // namespace zuvo::ota

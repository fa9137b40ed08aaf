// Activation of the pending bundle and the hot reload of the main window.
#include "shell/src/ota/bundle_store.hpp"
#include "shell/src/ota/ota_manager.hpp"
#include "shell/src/ota/ota_paths.hpp"

namespace zuvo::ota {

namespace {

constexpr const char* reload_url = "http://ota.localhost/";

} // namespace

boost::asio::awaitable<VoidResult> OtaManager::activate_pending() {
    std::string pending_hash;
    std::optional<std::string> superseded;
    {
        const auto state = co_await state_.write();
        if (!state->pending_bundle_hash) {
            co_return std::unexpected("No pending bundle to activate");
        }
        pending_hash = *std::exchange(state->pending_bundle_hash, std::nullopt);
        auto pending_version = std::exchange(state->pending_version, std::nullopt);
        if (state->active_bundle_hash != pending_hash) {
            superseded = std::exchange(state->active_bundle_hash, pending_hash);
        }
        state->active_version = std::move(pending_version);
    }
    {
        std::unique_lock lock(active_bundle_lock_);
        active_bundle_ = pending_hash;
    }
    if (auto saved = co_await save_state(); !saved) {
        // The file still names the superseded bundle, so it stays.
        co_return saved;
    }
    // Only once the saved state no longer names it, and unless something named it since.
    if (superseded && is_valid_bundle_hash(*superseded)) {
        const auto state = co_await state_.write();
        if (!names_bundle(*state, *superseded)) {
            remove_bundle_quietly(ota_dir(app_handle_), *superseded);
        }
    }
    co_return VoidResult{};
}

boost::asio::awaitable<VoidResult> OtaManager::hot_reload(appshell::AppHandle app) {
    if (auto activated = co_await activate_pending(); !activated) {
        co_return activated;
    }
    const auto window = app.get_main_window();
    if (!window) {
        co_return app.emit_event("ota-reload", "null");
    }
    if (auto navigated = app.navigate_window(*window, reload_url); !navigated) {
        co_return std::unexpected("Failed to navigate: " + navigated.error());
    }
    co_return VoidResult{};
}

} // namespace zuvo::ota

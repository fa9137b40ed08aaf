// Status and reset of the bundle manager.
#include "shell/src/ota/bundle_store.hpp"
#include "shell/src/ota/ota_manager.hpp"
#include "shell/src/ota/ota_paths.hpp"

namespace zuvo::ota {

boost::asio::awaitable<OtaStatus> OtaManager::get_status() {
    const auto state = co_await state_.read();
    const auto manifest = co_await pending_manifest_.read();
    const auto& held = *manifest;
    co_return OtaStatus{
        .has_update = held.has_value(),
        .has_pending = state->pending_bundle_hash.has_value(),
        .active_version = state->active_version,
        .current_bundle_hash = state->active_bundle_hash,
        .pending_version = state->pending_version ? state->pending_version
                           : held                 ? std::optional(held->version)
                                                  : std::nullopt,
        .pending_bundle_hash = state->pending_bundle_hash ? state->pending_bundle_hash
                               : held                     ? std::optional(held->bundle_hash)
                                                          : std::nullopt,
        .release_notes = held ? held->release_notes : std::nullopt,
    };
}

boost::asio::awaitable<VoidResult> OtaManager::reset() {
    {
        const auto state = co_await state_.write();
        // A download under way must not put its bundle back; nor one whose staging folder
        // the removal below takes.
        ++resets_;
        state->active_bundle_hash.reset();
        state->active_version.reset();
        state->pending_bundle_hash.reset();
        state->pending_version.reset();
    }
    {
        std::unique_lock lock(active_bundle_lock_);
        active_bundle_.reset();
    }
    if (auto saved = co_await save_state(); !saved) {
        // The file still names its bundles, so they stay.
        co_return saved;
    }
    {
        // Only once the saved state names none of them.
        const auto state = co_await state_.write();
        ++resets_;
        remove_unnamed_bundles(ota_dir(app_handle_), *state);
    }
    const auto manifest = co_await pending_manifest_.write();
    manifest->reset();
    co_return VoidResult{};
}

} // namespace zuvo::ota

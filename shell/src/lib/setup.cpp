#include "shell/src/lib/setup.hpp"

#include "common/json/reader.hpp"
#include "shell/src/ota/ota_manager.hpp"
#include "shell/src/ota/ota_paths.hpp"
#include "shell/src/ota/ota_state.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <fstream>
#include <glib.h>

namespace zuvo::ota {

// The state file's record: six optional texts, as an object or an array of six.
inline auto json_record(json::record_tag<OtaState>) {
    return json::record<OtaState>("OtaState",
                                  json::field("activeBundleHash", &OtaState::active_bundle_hash),
                                  json::field("pendingBundleHash", &OtaState::pending_bundle_hash),
                                  json::field("activeVersion", &OtaState::active_version),
                                  json::field("pendingVersion", &OtaState::pending_version),
                                  json::field("runtimeVersion", &OtaState::runtime_version),
                                  json::field("binaryVersion", &OtaState::binary_version));
}

} // namespace zuvo::ota

namespace zuvo::shell {

namespace {

// The state file as the previous run left it; the empty state when it is missing,
// unreadable, not UTF-8 or not an OtaState.
ota::OtaState read_bundle_state(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return {};
    }
    auto state = json::read<ota::OtaState>(text);
    return state ? *state : ota::OtaState{};
}

bool bundle_reset_due(const ota::OtaState& state) {
    return state.binary_version != ota::BINARY_VERSION ||
           (state.runtime_version && *state.runtime_version != ota::RUNTIME_VERSION);
}

// Rewrites the state in place with only the version pair; failures are ignored.
ota::OtaState reset_bundle_state(const std::filesystem::path& path) {
    ota::OtaState fresh;
    fresh.binary_version = ota::BINARY_VERSION;
    fresh.runtime_version = ota::RUNTIME_VERSION;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << ota::ota_state_to_json(fresh);
    return fresh;
}

// Removes what interrupted downloads left in the bundle store.
void remove_staging_leftovers(const std::filesystem::path& bundles) {
    std::error_code error;
    std::filesystem::directory_iterator entries(bundles, error);
    if (error) {
        return;
    }
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) &&
            name.starts_with(".downloading-")) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

} // namespace

void prepare_bundle_manager(const appshell::AppHandle& app) {
    const auto path = ota::state_path(app);
    auto state = read_bundle_state(path);
    if (bundle_reset_due(state)) {
        state = reset_bundle_state(path);
    }
    remove_staging_leftovers(ota::bundles_dir(ota::ota_dir(app)));
    ota::set_ota_manager(std::make_shared<ota::OtaManager>(app, std::move(state)));
}

void switch_to_active_bundle(const appshell::AppHandle& app, const appshell::WindowRef& window) {
    const auto manager = ota::get_ota_manager();
    if (!manager || !manager->active_bundle()) {
        return;
    }
    const auto index = manager->resolve_bundle_asset("index.html");
    std::error_code error;
    if (index && std::filesystem::is_regular_file(*index, error)) {
        (void)app.navigate_window(window, "http://ota.localhost/");
        return;
    }
    // A recorded bundle without its start page: back to the embedded files, on the
    // spot, before the window shows.
    boost::asio::io_context local;
    boost::asio::co_spawn(
        local, [manager]() -> boost::asio::awaitable<void> { (void)co_await manager->reset(); },
        boost::asio::detached);
    local.run();
}

void setup_app(const appshell::AppHandle& app, const SetupParts& parts) {
    parts.prepare_bundle_manager(app);
    parts.start_daemon_client(app);
    parts.hand_app_to_tray(app);

    const auto window = app.get_main_window();
    if (!window) {
        return;
    }
    if (parts.is_tray_mode()) {
        parts.position_window_near_tray(app, *window);
    } else {
        (void)app.center_window(*window);
    }
    parts.switch_to_active_bundle(app, *window);
    (void)app.show_window(*window);
    (void)app.focus_window(*window);
    parts.set_window_visible(true);
}

} // namespace zuvo::shell

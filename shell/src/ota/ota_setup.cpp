/*
 * Brings the bundle manager up at start-up and decides what the main window first shows.
 * init_ota_manager reads the state file and resets it when the stored binary or runtime version
 * differs from this program's. It then removes bundle folders the state does not name, builds the
 * HTTP client and the manager, and installs the manager as the process-wide one. The app-handle
 * form of show_active_bundle_or_reset does nothing until that installation has happened.
 */
#include "shell/src/ota/ota_setup.hpp"

#include "common/util/fatal.hpp"
#include "shell/src/ota/bundle_store.hpp"
#include "shell/src/ota/ota_paths.hpp"
#include "shell/src/ota/state_file.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <fmt/format.h>

namespace zuvo::ota {

namespace {

using namespace std::chrono_literals;

// A state that never recorded a runtime version is not repaired for that reason alone; a differing
// binary version always triggers a repair.
bool repair_due(const OtaState& state) {
    return state.binary_version != BINARY_VERSION ||
           (state.runtime_version && *state.runtime_version != RUNTIME_VERSION);
}

} // namespace

OtaState repair_ota_state(OtaState state, const std::filesystem::path& ota_root) {
    if (!repair_due(state)) {
        return state;
    }
    // The fresh state carries only the version pair, so the active and pending bundles are
    // dropped.
    OtaState repaired;
    repaired.runtime_version = RUNTIME_VERSION;
    repaired.binary_version = BINARY_VERSION;
    write_state_file_in_place(ota_root, repaired);
    return repaired;
}

http::Client make_ota_http_client() {
    auto client = http::Client::create({
        .connect_timeout = 10s,
        .timeout = 60s,
        .user_agent = fmt::format("ZUVO-Shell/{}", BINARY_VERSION),
    });
    if (!client) {
        fatal(fmt::format("Failed to create HTTP client: {}", client.error().display()));
    }
    return std::move(*client);
}

std::shared_ptr<OtaManager> init_ota_manager(appshell::AppHandle app, OtaSettings settings) {
    const auto root = ota_dir(app);
    // Cleanup runs on the repaired state, so after a version change the folders it no longer names
    // are removed.
    auto state = repair_ota_state(read_state_file(root), root);
    // What an interrupted download, activation or reset left.
    remove_unnamed_bundles(root, state);
    auto manager = std::make_shared<OtaManager>(app, std::move(state), make_ota_http_client(),
                                                std::move(settings));
    set_ota_manager(manager);
    return manager;
}

void show_active_bundle_or_reset(const appshell::AppHandle&, const appshell::WindowRef& window) {
    if (const auto manager = get_ota_manager()) {
        show_active_bundle_or_reset(*manager, window);
    }
}

void show_active_bundle_or_reset(OtaManager& manager, const appshell::WindowRef& window) {
    if (!manager.active_bundle()) {
        return;
    }
    // A path only for a regular file, reached without following a link.
    if (manager.resolve_bundle_asset("index.html")) {
        (void)manager.app_handle().navigate_window(window, "http://ota.localhost/");
        return;
    }
    // The recorded bundle is broken: back to the compiled-in interface, now.
    boost::asio::io_context local;
    boost::asio::co_spawn(local, manager.reset(), boost::asio::detached);
    local.run();
}

} // namespace zuvo::ota

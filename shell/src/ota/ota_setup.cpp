#include "shell/src/ota/ota_setup.hpp"

#include "common/json/utf8.hpp"
#include "common/util/fatal.hpp"
#include "common/util/no_follow.hpp"
#include "shell/src/ota/bundle_store.hpp"
#include "shell/src/ota/file_io.hpp"
#include "shell/src/ota/ota_paths.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <fmt/format.h>

namespace zuvo::ota {

namespace {

using namespace std::chrono_literals;

bool repair_due(const OtaState& state) {
    return state.binary_version != BINARY_VERSION ||
           (state.runtime_version && *state.runtime_version != RUNTIME_VERSION);
}

} // namespace

OtaState load_ota_state(const std::filesystem::path& state_file) {
    const auto bytes = read_whole_file(state_file);
    if (!bytes) {
        return {};
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return parse_ota_state(text).value_or(OtaState{});
}

OtaState repair_ota_state(OtaState state, const std::filesystem::path& state_file) {
    if (!repair_due(state)) {
        return state;
    }
    OtaState repaired;
    repaired.runtime_version = RUNTIME_VERSION;
    repaired.binary_version = BINARY_VERSION;
    std::error_code ignored;
    std::filesystem::create_directories(state_file.parent_path(), ignored);
    const auto text = ota_state_to_json(repaired);
    (void)write_whole_file(state_file,
                           {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return repaired;
}

void remove_staging_leftovers(const std::filesystem::path& ota_root) {
    const auto bundles = open_bundles(ota_root, false);
    if (!bundles) {
        return;
    }
    const auto names = folder_names(bundles->get());
    if (!names) {
        return;
    }
    for (const auto& name : *names) {
        if (json::is_utf8(name) && name.starts_with(staging_prefix)) {
            (void)remove_tree_at(bundles->get(), name);
        }
    }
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
    const auto state_file = state_path(app);
    auto state = repair_ota_state(load_ota_state(state_file), state_file);
    remove_staging_leftovers(ota_dir(app));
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

#pragma once

#include "appshell/core/app_handle.hpp"
#include "common/http/client.hpp"
#include "shell/src/ota/ota_manager.hpp"
#include "shell/src/ota/ota_state.hpp"

#include <filesystem>
#include <memory>

// The bundle manager's part of the start-up step.
namespace zuvo::ota {

// When the stored version pair is not this program's, gives the state with only the
// pair set and writes it over the state file in place (failures ignored). Otherwise
// gives the state unchanged and writes nothing.
OtaState repair_ota_state(OtaState state, const std::filesystem::path& ota_root);

// The one client of all update traffic: 60 s for a whole request, 10 s to connect,
// user agent "ZUVO-Shell/0.9.0". Ends the program with "Failed to create HTTP client: {}"
// when it cannot be made.
http::Client make_ota_http_client();

// Load, repair, clean up (what the state does not name goes), make the client, create
// the manager and set it as the process-wide one (a second time ends the program with
// "OTA manager already initialized"). Settings default to the build's.
std::shared_ptr<OtaManager> init_ota_manager(appshell::AppHandle app,
                                             OtaSettings settings = build_ota_settings());

// Later in the start-up step, on the main thread: when a bundle is active and its
// "index.html" exists, navigate the window to the ota origin (failure ignored);
// when a bundle is active but its page is missing, reset the store on the spot,
// blocking until done. No active bundle: nothing happens.
void show_active_bundle_or_reset(const appshell::AppHandle& app, const appshell::WindowRef& window);
// The same for the given manager.
void show_active_bundle_or_reset(OtaManager& manager, const appshell::WindowRef& window);

} // namespace zuvo::ota

#pragma once

#include "appshell/core/app_handle.hpp"
#include "shell/src/lib/command_result.hpp"

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <optional>
#include <string>

// The seven bundle-update commands as the dispatcher runs them: each finds the bundle
// manager (else "OTA manager not initialized"), runs its operation and answers JSON
// text or an error text.
namespace zuvo::ota {

// Asks the update server for a newer bundle; answers the status after the check.
// `timeout` bounds the whole check; the page's boot road sets it, the silent road
// keeps the client's own time-outs.
boost::asio::awaitable<shell::CommandResult>
ota_check_update(std::string js_version, std::optional<std::chrono::milliseconds> timeout = {});
// Answers the current status.
boost::asio::awaitable<shell::CommandResult> ota_get_status();
// Downloads the update held by the last check; answers null. `stall_timeout` ends it
// once it has waited that long on the server without progress (body bytes at the minimal
// rate), counted over the whole download.
boost::asio::awaitable<shell::CommandResult>
ota_download_update(std::optional<std::chrono::milliseconds> stall_timeout = {});
// Makes the pending bundle the active one; answers null.
boost::asio::awaitable<shell::CommandResult> ota_activate_pending();
// Activates, then reloads the main window from the ota origin; answers null.
boost::asio::awaitable<shell::CommandResult> ota_hot_reload(appshell::AppHandle app);
// Downloads, then hot-reloads; answers null.
boost::asio::awaitable<shell::CommandResult> ota_download_and_reload(appshell::AppHandle app);
// Forgets every downloaded bundle; answers null.
boost::asio::awaitable<shell::CommandResult> ota_reset();

} // namespace zuvo::ota

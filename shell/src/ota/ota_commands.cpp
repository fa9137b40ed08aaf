/*
 * Exposes the bundle manager's operations as awaitable commands that each yield a CommandResult.
 * Every command first fetches the process-wide manager and answers "OTA manager not initialized"
 * when start-up has not set one. It then awaits the manager and passes any error text through
 * unchanged. Commands with a status answer it as JSON; the others answer JSON null on success
 * through null_or_error.
 */
#include "shell/src/ota/ota_commands.hpp"

#include "shell/src/ota/ota_manager.hpp"

namespace zuvo::ota {

namespace {

constexpr const char* not_initialized = "OTA manager not initialized";

// Turns a void result into null on success or the same error text, so every value-less command
// answers in one shape.
shell::CommandResult null_or_error(const VoidResult& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return shell::json_null();
}

} // namespace

boost::asio::awaitable<shell::CommandResult>
ota_check_update(std::string js_version, std::optional<std::chrono::milliseconds> timeout) {
    // Holding the shared_ptr copy keeps the manager alive across the suspensions below.
    const auto manager = get_ota_manager();
    if (!manager) {
        co_return std::unexpected(not_initialized);
    }
    const auto status = co_await manager->check_update(std::move(js_version), timeout);
    if (!status) {
        co_return std::unexpected(status.error());
    }
    co_return shell::Json{ota_status_to_json(*status)};
}

boost::asio::awaitable<shell::CommandResult> ota_get_status() {
    const auto manager = get_ota_manager();
    if (!manager) {
        co_return std::unexpected(not_initialized);
    }
    const auto status = co_await manager->get_status();
    co_return shell::Json{ota_status_to_json(status)};
}

boost::asio::awaitable<shell::CommandResult>
ota_download_update(std::optional<std::chrono::milliseconds> stall_timeout) {
    const auto manager = get_ota_manager();
    if (!manager) {
        co_return std::unexpected(not_initialized);
    }
    co_return null_or_error(co_await manager->download_pending_bundle(stall_timeout));
}

boost::asio::awaitable<shell::CommandResult> ota_activate_pending() {
    const auto manager = get_ota_manager();
    if (!manager) {
        co_return std::unexpected(not_initialized);
    }
    co_return null_or_error(co_await manager->activate_pending());
}

boost::asio::awaitable<shell::CommandResult> ota_hot_reload(appshell::AppHandle app) {
    const auto manager = get_ota_manager();
    if (!manager) {
        co_return std::unexpected(not_initialized);
    }
    co_return null_or_error(co_await manager->hot_reload(std::move(app)));
}

boost::asio::awaitable<shell::CommandResult> ota_download_and_reload(appshell::AppHandle app) {
    const auto manager = get_ota_manager();
    if (!manager) {
        co_return std::unexpected(not_initialized);
    }
    // The download runs with no stall bound. Its failure returns before hot_reload, so a failed
    // download never triggers a reload.
    if (auto downloaded = co_await manager->download_pending_bundle(); !downloaded) {
        co_return std::unexpected(downloaded.error());
    }
    co_return null_or_error(co_await manager->hot_reload(std::move(app)));
}

boost::asio::awaitable<shell::CommandResult> ota_reset() {
    const auto manager = get_ota_manager();
    if (!manager) {
        co_return std::unexpected(not_initialized);
    }
    co_return null_or_error(co_await manager->reset());
}

} // namespace zuvo::ota

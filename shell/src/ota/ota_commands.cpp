#include "shell/src/ota/ota_commands.hpp"

namespace zuvo::ota {

namespace {

constexpr const char* not_initialized = "OTA manager not initialized";

} // namespace

boost::asio::awaitable<shell::CommandResult> ota_check_update(std::string) {
    co_return std::unexpected(not_initialized);
}

boost::asio::awaitable<shell::CommandResult> ota_get_status() {
    co_return std::unexpected(not_initialized);
}

boost::asio::awaitable<shell::CommandResult> ota_download_update() {
    co_return std::unexpected(not_initialized);
}

boost::asio::awaitable<shell::CommandResult> ota_activate_pending() {
    co_return std::unexpected(not_initialized);
}

boost::asio::awaitable<shell::CommandResult> ota_hot_reload(appshell::AppHandle) {
    co_return std::unexpected(not_initialized);
}

boost::asio::awaitable<shell::CommandResult> ota_download_and_reload(appshell::AppHandle) {
    co_return std::unexpected(not_initialized);
}

boost::asio::awaitable<shell::CommandResult> ota_reset() {
    co_return std::unexpected(not_initialized);
}

} // namespace zuvo::ota

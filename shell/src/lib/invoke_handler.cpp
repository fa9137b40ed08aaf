#include "shell/src/lib/invoke_handler.hpp"

#include "shell/src/lib/settings_file.hpp"

#include <array>
#include <fmt/format.h>
#include <string>

namespace zuvo::shell {

namespace {

constexpr std::array<std::string_view, 39> command_names = {
    "vpn_connect",
    "vpn_disconnect",
    "vpn_get_status",
    "vpn_set_config",
    "vpn_generate_keypair",
    "vpn_get_public_key",
    "vpn_get_dns_filters",
    "vpn_set_dns_filters",
    "vpn_get_allow_local_network",
    "vpn_set_allow_local_network",
    "vpn_is_service_installed",
    "vpn_is_service_running",
    "vpn_is_daemon_connected",
    "vpn_get_daemon_logs",
    "vpn_get_crash_reporting",
    "vpn_set_crash_reporting",
    "vpn_get_daemon_version",
    "vpn_get_app_version",
    "vpn_check_daemon_needs_update",
    "vpn_start_daemon",
    "vpn_update_daemon",
    "vpn_uninstall_app",
    "set_tray_connection_state",
    "set_tray_menu_texts",
    "register_tray_translations",
    "set_tray_language",
    "set_window_visible_cmd",
    "ota_check_update",
    "ota_get_status",
    "ota_download_update",
    "ota_activate_pending",
    "ota_reset",
    "ota_hot_reload",
    "ota_download_and_reload",
    "get_window_mode",
    "set_window_mode",
    "speedtest_start",
    "speedtest_cancel",
    "tcp_ping",
};

} // namespace

bool is_command(std::string_view name) {
    for (const auto command : command_names) {
        if (command == name) {
            return true;
        }
    }
    return false;
}

void invoke_handler(appshell::Invocation invocation, const appshell::AppHandle&) {
    const auto& name = invocation.command;
    if (!is_command(name)) {
        invocation.responder.reject(fmt::format("Command {} not found", name));
    } else if (name == "vpn_get_crash_reporting") {
        invocation.responder.resolve(read_crash_reporting_setting() ? "true" : "false");
    } else if (name == "vpn_get_app_version") {
        invocation.responder.resolve("\"0.9.0\"");
    } else {
        invocation.responder.reject(fmt::format("Command {} is not available yet", name));
    }
}

} // namespace zuvo::shell

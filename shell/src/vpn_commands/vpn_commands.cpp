/*
 * Implements the VPN command bodies as Boost.Asio coroutines. Most of them check the shared client
 * pointer, await one request from the daemon-request layer, and turn its DaemonResult into a
 * CommandResult through the small answer helpers. A failed request passes its error text through
 * unchanged. A success becomes ready JSON, a fixed quoted text or null, depending on the helper.
 * The connection query and the update check never fail, and the three platform-only commands fail
 * without taking a client.
 */
#include "shell/src/vpn_commands/vpn_commands.hpp"

#include "shell/src/lib/app_version.hpp"
#include "shell/src/lib/json_writer.hpp"
#include "shell/src/vpn_client/daemon_requests.hpp"
#include "shell/src/vpn_client/records.hpp"
#include "shell/src/vpn_commands/version_rule.hpp"

namespace zuvo::shell {

namespace {

// Answered in place of any request while no client exists; the tests compare against exactly this
// text.
constexpr const char* not_initialized = "VPN client not initialized";

// Wraps an error text as the failed side of CommandResult.
CommandResult fail(std::string text) {
    return std::unexpected(std::move(text));
}

// A request whose result is turned into JSON by `to_json`; failures pass on.
template <class T, class ToJson>
CommandResult answer(const DaemonResult<T>& result, ToJson to_json) {
    // The daemon's error text is forwarded as is, e.g. "Daemon not connected" when a client exists
    // but has no daemon link.
    if (!result) {
        return fail(result.error());
    }
    // to_json must yield ready JSON text, because Json takes it without further quoting; the
    // allow-local-network lambda relies on this by returning bare true or false.
    return Json{to_json(*result)};
}

// For requests whose success carries no data: the fixed text is answered as a JSON string, so
// Connected becomes "Connected" with quotes.
CommandResult answer_text(const DaemonResult<void>& result, const char* success) {
    if (!result) {
        return fail(result.error());
    }
    return Json{json_string(success)};
}

// For setters whose success has nothing to show: the answer is JSON null.
CommandResult answer_null(const DaemonResult<void>& result) {
    if (!result) {
        return fail(result.error());
    }
    return json_null();
}

} // namespace

CommandTask vpn_connect(ClientRef client) {
    if (!client) {
        co_return fail(not_initialized);
    }
    co_return answer_text(co_await request_connect(std::move(client)), "Connected");
}

CommandTask vpn_disconnect(ClientRef client) {
    if (!client) {
        co_return fail(not_initialized);
    }
    co_return answer_text(co_await request_disconnect(std::move(client)), "Disconnected");
}

CommandTask vpn_get_status(ClientRef client) {
    if (!client) {
        co_return fail(not_initialized);
    }
    // ui_connection_status_json shapes the status reply for the interface.
    co_return answer(co_await request_status(std::move(client)), ui_connection_status_json);
}

CommandTask vpn_set_config(ClientRef client, transport::VpnConfig config) {
    if (!client) {
        co_return fail(not_initialized);
    }
    co_return answer_text(co_await request_set_config(std::move(client), std::move(config)),
                          "Config set");
}

CommandTask vpn_generate_keypair(ClientRef client) {
    if (!client) {
        co_return fail(not_initialized);
    }
    co_return answer(co_await request_keypair(std::move(client)), keypair_json);
}

CommandTask vpn_get_public_key(ClientRef client) {
    if (!client) {
        co_return fail(not_initialized);
    }
    // The key arrives as plain text and is quoted into a JSON string.
    co_return answer(co_await request_public_key(std::move(client)),
                     [](const std::string& key) { return json_string(key); });
}

CommandTask vpn_get_dns_filters(ClientRef client) {
    if (!client) {
        co_return fail(not_initialized);
    }
    co_return answer(co_await request_dns_filters(std::move(client)), dns_filters_json);
}

CommandTask vpn_set_dns_filters(ClientRef client, transport::DnsFilters filters) {
    if (!client) {
        co_return fail(not_initialized);
    }
    co_return answer_null(co_await request_set_dns_filters(std::move(client), filters));
}

CommandTask vpn_get_allow_local_network(ClientRef client) {
    if (!client) {
        co_return fail(not_initialized);
    }
    // Written as bare JSON true or false, not as a quoted string.
    co_return answer(co_await request_allow_local_network(std::move(client)),
                     [](bool allow) { return std::string(allow ? "true" : "false"); });
}

CommandTask vpn_set_allow_local_network(ClientRef client, bool allow) {
    if (!client) {
        co_return fail(not_initialized);
    }
    co_return answer_null(co_await request_set_allow_local_network(std::move(client), allow));
}

CommandTask vpn_is_daemon_connected(ClientRef client) {
    // Short-circuits: without a client nothing is awaited and the answer is false, so this command
    // never reports an error.
    const bool connected = client && co_await is_daemon_connected(std::move(client));
    co_return Json{connected ? "true" : "false"};
}

CommandTask vpn_get_daemon_logs(ClientRef client, std::uint32_t count) {
    if (!client) {
        co_return fail(not_initialized);
    }
    // count is already a u32 here; the dispatcher rejects values such as -1 before this body runs.
    co_return answer(co_await request_logs(std::move(client), count),
                     [](const auto& entries) { return log_entries_json(entries); });
}

CommandTask vpn_set_crash_reporting(ClientRef client, bool enabled) {
    if (!client) {
        co_return fail(not_initialized);
    }
    // The text follows the argument, whatever data the reply carries.
    co_return answer_text(co_await request_set_crash_reporting(std::move(client), enabled),
                          enabled ? "Crash reporting enabled" : "Crash reporting disabled");
}

CommandTask vpn_get_daemon_version(ClientRef client) {
    if (!client) {
        co_return fail(not_initialized);
    }
    co_return answer(co_await request_version(std::move(client)),
                     [](const std::string& version) { return json_string(version); });
}

CommandTask vpn_check_daemon_needs_update(ClientRef client) {
    // Never fails: whatever goes wrong answers null.
    if (!client) {
        co_return json_null();
    }
    const auto version = co_await request_version(std::move(client));
    if (!version) {
        co_return json_null();
    }
    // For example, daemon 0.8.2 against application 0.9.0 answers "0.8.2", while equal versions or
    // an unparsable reply answer null.
    const auto outdated = daemon_version_needing_update(*version, APP_VERSION);
    co_return outdated ? Json{json_string(*outdated)} : json_null();
}

// These three take no client and fail unconditionally with their platform text.
CommandTask vpn_start_daemon() {
    co_return fail("vpn_start_daemon is only supported on Linux");
}

CommandTask vpn_update_daemon() {
    co_return fail("vpn_update_daemon is only supported on macOS");
}

CommandTask vpn_uninstall_app() {
    co_return fail("vpn_uninstall_app is only supported on macOS");
}

} // namespace zuvo::shell

#pragma once

// The bodies of the eighteen asynchronous VPN commands. Each takes the daemon
// client (none before the setup step made it: "VPN client not initialized"),
// sends at most one request and answers JSON text or an error text. Arguments
// are read by the dispatcher before a body runs.

#include "shell/src/lib/command_result.hpp"
#include "shell/src/vpn_client/vpn_client.hpp"

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>

namespace zuvo::shell {

using CommandTask = boost::asio::awaitable<CommandResult>;
using ClientRef = std::shared_ptr<VpnClient>;

CommandTask vpn_connect(ClientRef client);
CommandTask vpn_disconnect(ClientRef client);
CommandTask vpn_get_status(ClientRef client);
CommandTask vpn_set_config(ClientRef client, transport::VpnConfig config);
CommandTask vpn_generate_keypair(ClientRef client);
CommandTask vpn_get_public_key(ClientRef client);
CommandTask vpn_get_dns_filters(ClientRef client);
CommandTask vpn_set_dns_filters(ClientRef client, transport::DnsFilters filters);
CommandTask vpn_get_allow_local_network(ClientRef client);
CommandTask vpn_set_allow_local_network(ClientRef client, bool allow);
CommandTask vpn_is_daemon_connected(ClientRef client);
CommandTask vpn_get_daemon_logs(ClientRef client, std::uint32_t count);
CommandTask vpn_set_crash_reporting(ClientRef client, bool enabled);
CommandTask vpn_get_daemon_version(ClientRef client);
CommandTask vpn_check_daemon_needs_update(ClientRef client);
CommandTask vpn_start_daemon();
CommandTask vpn_update_daemon();
CommandTask vpn_uninstall_app();

} // namespace zuvo::shell

#pragma once

// The JSON records built from the daemon's replies, and the two event payloads.
// Every key is always present, in a fixed order; absent values are null.

#include "zuvo-transport/src/client/messages.hpp"

#include <chrono>
#include <string>

namespace zuvo::shell {

// "Disconnected", "Connecting", "Handshaking", "Connected", "Reconnecting",
// "Disconnecting" or "Error".
std::string connection_state_text(const transport::ConnectionState& state);

// "10.0.0.1:51820", or "[2001:db8::1]:51820" (RFC 5952 text in brackets).
std::string endpoint_text(const transport::SocketAddress& endpoint);

// `UiConnectionStatus`: the fourteen keys from `state` to `connection_duration_secs`.
std::string ui_connection_status_json(const transport::DaemonStatus& status);

// `StatusSyncPayload`: the first nine keys of `UiConnectionStatus`, built alike.
std::string status_sync_json(const transport::DaemonStatus& status);

// `KeypairResult`: `private_key`, `public_key`.
std::string keypair_json(const transport::ResponseData::Keypair& keypair);

// An array of `UiLogEntry` (`timestamp`, `level`, `target`, `message`), in order.
std::string log_entries_json(const transport::DaemonLogList& entries);

// The six switches from `ads` to `social`.
std::string dns_filters_json(const transport::DnsFilters& filters);

// `DaemonConnectionPayload`: `connected` and `timestamp` (RFC 3339, UTC).
std::string daemon_connection_json(bool connected, std::chrono::system_clock::time_point now);

} // namespace zuvo::shell

#pragma once

// One typed request per daemon command, with the check of the daemon's reply:
// getters want `Ok` with their kind of data ("Unexpected response" otherwise),
// setters and actions accept any `Ok`; a refusal (`Err`) gives the daemon's
// text unchanged, and a client error its own text.

#include "shell/src/vpn_client/vpn_client.hpp"

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace zuvo::shell {

template <class T> using DaemonResult = std::expected<T, std::string>;
using Client = std::shared_ptr<VpnClient>;
template <class T> using Request = boost::asio::awaitable<DaemonResult<T>>;

// Getters.
Request<transport::DaemonStatus> request_status(Client client);
Request<transport::ResponseData::Keypair> request_keypair(Client client);
Request<std::string> request_public_key(Client client);
Request<transport::DaemonLogList> request_logs(Client client, std::uint32_t count);
Request<transport::DnsFilters> request_dns_filters(Client client);
Request<bool> request_allow_local_network(Client client);
Request<std::string> request_version(Client client);

// Setters.
Request<void> request_set_dns_filters(Client client, transport::DnsFilters filters);
Request<void> request_set_allow_local_network(Client client, bool allow);
Request<void> request_set_crash_reporting(Client client, bool enabled);

// Actions.
Request<void> request_connect(Client client);
Request<void> request_disconnect(Client client);
Request<void> request_set_config(Client client, transport::VpnConfig config);

} // namespace zuvo::shell

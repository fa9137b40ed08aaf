#pragma once

// Readers of the two record arguments, `VpnConfig` and `DnsFilters`, from a
// parsed argument value (object or array form), with the reader's messages.

#include "common/json/record.hpp"
#include "zuvo-transport/src/client/messages.hpp"

namespace zuvo::shell {

// `config`: every key but `keepalive` required; `endpoint` a socket address,
// `dns` IP addresses; keys examined in ascending byte order.
struct VpnConfigReader {
    using value_type = transport::VpnConfig;
    json::Result<transport::VpnConfig> read(json::Parser& parser) const;
    json::Result<transport::VpnConfig> read(const json::Value& value) const;
};

// `filters`: six optional switches, absent meaning false.
struct DnsFiltersReader {
    using value_type = transport::DnsFilters;
    json::Result<transport::DnsFilters> read(json::Parser& parser) const;
    json::Result<transport::DnsFilters> read(const json::Value& value) const;
};

} // namespace zuvo::shell

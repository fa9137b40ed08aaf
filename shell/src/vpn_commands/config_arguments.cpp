/*
 * Describes the layout of the two argument records, VpnConfig and DnsFilters, to the shared JSON
 * record reader, and exposes them through the shell's reader types. Each json_record overload
 * lists the record's fields in order and attaches a text-to-address conversion where the stored
 * type is an address. The readers pass either a live parser or an already parsed value to a
 * RecordReader, which picks the matching overload by its tag type.
 */
#include "shell/src/vpn_commands/config_arguments.hpp"

#include "zuvo-transport/src/client/addresses.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace zuvo::transport {

// Found by argument-dependent lookup from the record readers below.
static auto json_record(json::record_tag<VpnConfig>) {
    const auto socket_address =
        [](std::string_view text) -> std::expected<SocketAddress, std::string> {
        if (auto parsed = parse_socket_address(text)) {
            return *parsed;
        }
        return std::unexpected("invalid socket address syntax");
    };
    const auto ip_address = [](std::string_view text) -> std::expected<IpAddress, std::string> {
        if (auto parsed = parse_ip_address(text)) {
            return *parsed;
        }
        return std::unexpected("invalid IP address syntax");
    };
    // This field order is also the element order of the array form, and the order in which a
    // missing field is reported.
    return json::record<VpnConfig>(
        "VpnConfig", json::field("private_key", &VpnConfig::private_key),
        json::field("public_key", &VpnConfig::public_key),
        json::field("preshared_key", &VpnConfig::preshared_key),
        json::field("endpoint", &VpnConfig::endpoint,
                    json::string_as<SocketAddress>("socket address", socket_address)),
        json::field("addresses", &VpnConfig::addresses),
        json::field("allowed_ips", &VpnConfig::allowed_ips),
        json::field("dns", &VpnConfig::dns,
                    json::sequence_of(json::string_as<IpAddress>("IP address", ip_address))),
        json::field("mtu", &VpnConfig::mtu), json::field("keepalive", &VpnConfig::keepalive));
}

// Every switch defaults to false, so an empty object reads as all filters off.
static auto json_record(json::record_tag<DnsFilters>) {
    return json::record<DnsFilters>(
        "DnsFilters", json::field("ads", &DnsFilters::ads).with_default(false),
        json::field("trackers", &DnsFilters::trackers).with_default(false),
        json::field("malware", &DnsFilters::malware).with_default(false),
        json::field("adult", &DnsFilters::adult).with_default(false),
        json::field("gambling", &DnsFilters::gambling).with_default(false),
        json::field("social", &DnsFilters::social).with_default(false));
}

} // namespace zuvo::transport

namespace zuvo::shell {

json::Result<transport::VpnConfig> VpnConfigReader::read(json::Parser& parser) const {
    return json::RecordReader<transport::VpnConfig>{}.read(parser);
}

json::Result<transport::VpnConfig> VpnConfigReader::read(const json::Value& value) const {
    return json::RecordReader<transport::VpnConfig>{}.read(value);
}

json::Result<transport::DnsFilters> DnsFiltersReader::read(json::Parser& parser) const {
    return json::RecordReader<transport::DnsFilters>{}.read(parser);
}

json::Result<transport::DnsFilters> DnsFiltersReader::read(const json::Value& value) const {
    return json::RecordReader<transport::DnsFilters>{}.read(value);
}

} // namespace zuvo::shell

/*
 * Converts the protocol's IP and socket address structs to and from their text forms. IPv4 is
 * formatted with fmt and IPv6 with inet_ntop. Parsing copies the view into a terminated string for
 * inet_pton, and socket addresses are split at their last colon, so the colons of an IPv6 address
 * stay in the host part.
 */
#include "zuvo-transport/src/client/addresses.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <cstring>
#include <fmt/format.h>

namespace zuvo::transport {

namespace {

std::string format_ipv4(const Ipv4Address& address) {
    const auto& o = address.octets;
    return fmt::format("{}.{}.{}.{}", o[0], o[1], o[2], o[3]);
}

std::string format_ipv6(const Ipv6Address& address) {
    // INET6_ADDRSTRLEN holds the longest IPv6 text with its terminator.
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, address.octets.data(), text, sizeof text);
    return text;
}

// inet_pton wants a terminated string and rejects leading zeros in IPv4 parts.
template <typename Address> std::optional<Address> parse_with(int family, std::string_view text) {
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN ||
        text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string terminated(text);
    Address address;
    // inet_pton returns 1 only on success, so both 0 (bad text) and -1 (bad family) are rejected
    // here.
    if (::inet_pton(family, terminated.c_str(), address.octets.data()) != 1) {
        return std::nullopt;
    }
    return address;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
    // Only ASCII digits are allowed. Leading zeros pass, so "0080" becomes 80. from_chars fails
    // with out of range past 65535, so "65536" is rejected.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint16_t port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return port;
}

} // namespace

std::string to_string(const IpAddress& address) {
    if (const auto* v4 = std::get_if<Ipv4Address>(&address)) {
        return format_ipv4(*v4);
    }
    return format_ipv6(std::get<Ipv6Address>(address));
}

std::string to_string(const SocketAddress& address) {
    if (const auto* v4 = std::get_if<Ipv4Address>(&address.ip)) {
        return fmt::format("{}:{}", format_ipv4(*v4), address.port);
    }
    // The brackets keep the IPv6 colons apart from the port's colon.
    return fmt::format("[{}]:{}", format_ipv6(std::get<Ipv6Address>(address.ip)), address.port);
}

std::optional<IpAddress> parse_ip_address(std::string_view text) {
    if (auto v4 = parse_with<Ipv4Address>(AF_INET, text)) {
        return IpAddress{*v4};
    }
    if (auto v6 = parse_with<Ipv6Address>(AF_INET6, text)) {
        return IpAddress{*v6};
    }
    return std::nullopt;
}

std::optional<SocketAddress> parse_socket_address(std::string_view text) {
    // For "[::1]:80", the last colon is at 5, giving host "[::1]" and port "80". An unbracketed
    // "::1:80" leaves host "::1", which the IPv4 parse then rejects.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto port = parse_port(text.substr(colon + 1));
    if (!port) {
        return std::nullopt;
    }
    const auto host = text.substr(0, colon);
    // The size check keeps a lone "[" from counting as bracketed. An empty "[]" reaches parse_with
    // with empty text and is rejected.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        if (auto v6 = parse_with<Ipv6Address>(AF_INET6, host.substr(1, host.size() - 2))) {
            return SocketAddress{*v6, *port};
        }
        return std::nullopt;
    }
    if (auto v4 = parse_with<Ipv4Address>(AF_INET, host)) {
        return SocketAddress{*v4, *port};
    }
    return std::nullopt;
}

} // namespace zuvo::transport

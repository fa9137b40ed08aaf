#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zuvo::transport {

// Addresses as the daemon protocol carries them: bytes in network order, no
// IPv6 flow information or scope.
struct Ipv4Address {
    std::array<std::uint8_t, 4> octets{};
    bool operator==(const Ipv4Address&) const = default;
};

struct Ipv6Address {
    std::array<std::uint8_t, 16> octets{};
    bool operator==(const Ipv6Address&) const = default;
};

// Wire index 0 is IPv4, 1 is IPv6, as the variant's index.
using IpAddress = std::variant<Ipv4Address, Ipv6Address>;

struct SocketAddress {
    IpAddress ip{};
    std::uint16_t port = 0;
    bool operator==(const SocketAddress&) const = default;
};

// Standard text forms: "10.0.0.1", "2001:db8::1", "1.2.3.4:51820",
// "[2001:db8::1]:51820".
std::string to_string(const IpAddress& address);
std::string to_string(const SocketAddress& address);

// The reverse: a dotted IPv4 or an IPv6 address without brackets or port, and
// "ipv4:port" or "[ipv6]:port" with a decimal port; no host names.
std::optional<IpAddress> parse_ip_address(std::string_view text);
std::optional<SocketAddress> parse_socket_address(std::string_view text);

} // namespace zuvo::transport

/*
 * Turns address:port text into a TCP endpoint without any name lookup. inet_pton handles the
 * address, and a strict decimal parser handles the port and the IPv6 zone; text that fits neither
 * literal form yields none.
 */
#include "zuvo-speedtest/src/lib/socket_literal.hpp"

#include <arpa/inet.h>
#include <charconv>
#include <string>

namespace zuvo::speedtest {

namespace {

namespace ip = boost::asio::ip;

template <class Number> std::optional<Number> parse_decimal(std::string_view digits) {
    // Only ASCII digits pass, so a sign, a space or an empty string is refused before from_chars
    // runs.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    Number value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Overflow shows up here as an error: "65536" read as uint16_t fails, "65535" passes.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// inet_pton wants a terminated string; it takes exactly the textual forms we accept
// (four decimal parts without leading zeros, or RFC 4291 text for IPv6).
std::optional<ip::address_v4> parse_v4(std::string_view text) {
    in_addr bytes{};
    if (::inet_pton(AF_INET, std::string(text).c_str(), &bytes) != 1) {
        return std::nullopt;
    }
    // inet_pton leaves the address in network byte order, while address_v4 takes a host-order
    // integer, hence ntohl.
    return ip::address_v4(ntohl(bytes.s_addr));
}

std::optional<ip::address_v6> parse_v6(std::string_view text) {
    std::uint32_t zone = 0;
    // Example: "fe80::1%3" sets zone 3 and parses "fe80::1"; a named zone such as "%eth0" fails
    // parse_decimal and the whole literal is refused.
    if (const auto percent = text.find('%'); percent != std::string_view::npos) {
        const auto number = parse_decimal<std::uint32_t>(text.substr(percent + 1));
        if (!number) {
            return std::nullopt;
        }
        zone = *number;
        text = text.substr(0, percent);
    }
    ip::address_v6::bytes_type bytes{};
    if (::inet_pton(AF_INET6, std::string(text).c_str(), bytes.data()) != 1) {
        return std::nullopt;
    }
    return ip::address_v6(bytes, zone);
}

} // namespace

std::optional<std::uint16_t> parse_port(std::string_view digits) {
    return parse_decimal<std::uint16_t>(digits);
}

std::optional<ip::tcp::endpoint> parse_socket_literal(std::string_view text) {
    // The address parsers read up to the first NUL, which would drop the rest.
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        // A colon must follow the bracket directly, so "[::1]" with no port or "[::1]x80" is
        // refused.
        if (close == std::string_view::npos || text.substr(close + 1, 1) != ":") {
            return std::nullopt;
        }
        const auto address = parse_v6(text.substr(1, close - 1));
        const auto port = parse_port(text.substr(close + 2));
        if (!address || !port) {
            return std::nullopt;
        }
        return ip::tcp::endpoint(*address, *port);
    }
    // The first colon splits the text, so an unbracketed IPv6 text such as "::1:80" leaves an
    // empty IPv4 part and is refused.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto address = parse_v4(text.substr(0, colon));
    const auto port = parse_port(text.substr(colon + 1));
    if (!address || !port) {
        return std::nullopt;
    }
    return ip::tcp::endpoint(*address, *port);
}

} // namespace zuvo::speedtest

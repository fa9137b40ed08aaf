#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zuvo::speedtest {

// A socket-address literal: a dotted-quad IPv4 address, or an IPv6 address in
// square brackets (optionally followed by "%" and a decimal zone number), then ":"
// and the port. Anything else (a name, a bare IPv6 address) is none: it goes to the
// resolver.
std::optional<boost::asio::ip::tcp::endpoint> parse_socket_literal(std::string_view text);

// A port written in decimal digits only, at most 65535.
std::optional<std::uint16_t> parse_port(std::string_view digits);

} // namespace zuvo::speedtest

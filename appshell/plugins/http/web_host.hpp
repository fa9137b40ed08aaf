// The host of an http or https address, read as the WHATWG URL standard's host parser reads
// the host of a special URL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace appshell {

// The serialised host: a domain in ASCII lower case (an internationalised one in its
// punycode form), an IPv4 address in dotted decimal whatever the spelling ("127.1", "0x7f.1",
// "2130706433", "0177.0.0.1"), or an IPv6 address in brackets, compressed as the standard
// writes it ("[0::1]" is "[::1]"). Nothing for a host the standard refuses. The input is the
// host as it stands in the address, percent-encoded or not, without userinfo or port.
std::optional<std::string> read_web_host(std::string_view input);

} // namespace appshell

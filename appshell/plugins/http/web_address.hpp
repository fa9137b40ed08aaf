// An address the page hands the HTTP plugin, read as the WHATWG URL standard reads it.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace appshell {

enum class AddressFault {
    invalid, // not an absolute address at all
    not_web, // an address whose scheme is neither http nor https
};

// The standard's serialisation of an http or https address (scheme and host as its parsers
// write them, no default port, no "." or ".." segments in the path, whatever their
// spelling), with three changes: the userinfo is left out, an empty query or fragment is
// left out, and in the path and query the escapes of unreserved characters are decoded and
// the others' digits written in upper case. It is the one form the scope judges and the HTTP client
// sends: reading it again gives it back unchanged.
std::expected<std::string, AddressFault> read_web_address(std::string_view input);

} // namespace appshell

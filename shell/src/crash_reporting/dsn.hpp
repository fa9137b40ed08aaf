#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zuvo::crash_reporting {

// The crash-reporting service's address of one project:
// "<scheme>://<public key>[:<secret>]@<host>[:<port>][/<path>]/<project id>".
// The secret part of older addresses is never kept: events need only the public key.
struct Dsn {
    std::string scheme; // "http" or "https"
    std::string public_key;
    std::string host; // as written, brackets of an IPv6 address included
    std::uint16_t port = 0;
    std::string path; // between the host and the project id; "" or "/a/b"
    std::string project_id;

    // Where events are sent: "<scheme>://<host>:<port><path>/api/<project id>/envelope/".
    std::string envelope_url() const;

    friend bool operator==(const Dsn&, const Dsn&) = default;
};

// Fails, with a text that never quotes the address, on anything but the form above.
std::expected<Dsn, std::string> parse_dsn(std::string_view text);

} // namespace zuvo::crash_reporting

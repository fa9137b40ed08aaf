#pragma once

// The daemon's compact binary encoding: fields in order, unsigned LEB128 for
// integers and lengths, one byte for bools and option markers, enumeration
// indices in front of their fields.

#include "zuvo-transport/src/client/messages.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace zuvo::transport {

using Bytes = std::vector<std::uint8_t>;

// Appends the wire form of a value; encoding a value never fails.
void encode(const Envelope& value, Bytes& out);
void encode(const Message& value, Bytes& out);
void encode(const DaemonCommand& value, Bytes& out);
void encode(const DaemonResponse& value, Bytes& out);
void encode(const ResponseData& value, Bytes& out);
void encode(const DaemonStatus& value, Bytes& out);
void encode(const ConnectionState& value, Bytes& out);
void encode(const DaemonLogEntry& value, Bytes& out);
void encode(const VpnConfig& value, Bytes& out);
void encode(const DnsFilters& value, Bytes& out);
void encode(const IpAddress& value, Bytes& out);
void encode(const SocketAddress& value, Bytes& out);

// Reads one value of type T from the front of `bytes`; whatever follows it is
// not examined. The error text names the first fault found. Defined for every
// type that `encode` takes.
template <typename T> std::expected<T, std::string> decode(std::span<const std::uint8_t> bytes);

} // namespace zuvo::transport

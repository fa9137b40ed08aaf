/*
 * Declares the values exchanged with the daemon, from the Envelope down to configuration, status
 * and log records. An Envelope wraps a Message, which is either a Request carrying a DaemonCommand
 * or a Response carrying a DaemonResponse, whose Ok side may hold ResponseData. Members are
 * declared in the order the codec writes them, so moving a member changes the wire format. Every
 * type has a defaulted operator==, so a decoded value can be compared whole with the one that was
 * encoded.
 */
#pragma once

// The values that travel between the client and the daemon. Each enumeration is
// a struct holding a std::variant `value` whose alternatives are listed in wire
// order, so `value.index()` is the variant's index on the wire.

#include "zuvo-transport/src/client/addresses.hpp"
#include "zuvo-transport/src/client/daemon_log_list.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zuvo::transport {

// The six DNS-filter switches, in wire order.
struct DnsFilters {
    // Each switch is one byte on the wire, so the whole set is six bytes; all are off by default.
    bool ads = false;
    bool trackers = false;
    bool malware = false;
    bool adult = false;
    bool gambling = false;
    bool social = false;
    bool operator==(const DnsFilters&) const = default;
};

// The tunnel configuration that the daemon applies; texts are passed on unchanged.
struct VpnConfig {
    std::string private_key{};
    std::string public_key{};
    std::string preshared_key{};
    SocketAddress endpoint{};
    // Unlike dns, these two lists keep their entries as text, so nothing here parses them as
    // addresses.
    std::vector<std::string> addresses{};
    std::vector<std::string> allowed_ips{};
    std::vector<IpAddress> dns{};
    // At most 65535, so its LEB128 form takes at most three bytes.
    std::uint16_t mtu = 0;
    // Unset, this is the option marker byte alone; set, the value follows the marker.
    std::optional<std::uint16_t> keepalive{};
    bool operator==(const VpnConfig&) const = default;
};

// Only Error carries data, so the other six states are their index alone on the wire; Error{"x"}
// is index 6, length 1, then the byte of x.
struct ConnectionState {
    struct Disconnected {
        bool operator==(const Disconnected&) const = default;
    };
    struct Connecting {
        bool operator==(const Connecting&) const = default;
    };
    struct Handshaking {
        bool operator==(const Handshaking&) const = default;
    };
    struct Connected {
        bool operator==(const Connected&) const = default;
    };
    struct Reconnecting {
        bool operator==(const Reconnecting&) const = default;
    };
    struct Disconnecting {
        bool operator==(const Disconnecting&) const = default;
    };
    struct Error {
        std::string message;
        bool operator==(const Error&) const = default;
    };

    // A default-constructed variant holds its first alternative, so a default ConnectionState is
    // Disconnected.
    std::variant<Disconnected, Connecting, Handshaking, Connected, Reconnecting, Disconnecting,
                 Error>
        value;
    bool operator==(const ConnectionState&) const = default;
};

// The daemon's view of the tunnel; the client passes the numbers on unread.
struct DaemonStatus {
    ConnectionState state{};
    // Each unset optional costs one marker byte, so a status holding only the default state is 14
    // bytes: one for index 0 and thirteen markers.
    std::optional<std::string> error{};
    std::optional<std::uint64_t> connected_at{};
    std::optional<SocketAddress> endpoint{};
    std::optional<std::uint64_t> last_handshake{};
    std::optional<std::uint64_t> tx_bytes{};
    std::optional<std::uint64_t> rx_bytes{};
    std::optional<std::uint64_t> tx_bandwidth{};
    std::optional<std::uint64_t> rx_bandwidth{};
    std::optional<std::uint32_t> handshake_count{};
    std::optional<std::uint64_t> time_since_last_handshake_secs{};
    std::optional<std::uint32_t> estimated_rtt_ms{};
    std::optional<double> packet_loss_ratio{};
    std::optional<std::uint64_t> connection_duration_secs{};
    bool operator==(const DaemonStatus&) const = default;
};

struct DaemonLogEntry {
    std::uint64_t timestamp = 0;
    std::string level{};
    std::string target{};
    std::string message{};
    bool operator==(const DaemonLogEntry&) const = default;
    // The line as a view, for adding it to a DaemonLogList.
    operator DaemonLogView() const { return {timestamp, level, target, message}; }
};

// Fifteen commands at indices 0 to 14. Reserved7 and Reserved8 occupy indices 7 and 8, which keeps
// SetCrashReporting at 9 and each later command at its number; inserting, removing or reordering
// an alternative renumbers every command after it.
struct DaemonCommand {
    struct SetConfig {
        VpnConfig config;
        bool operator==(const SetConfig&) const = default;
    };
    struct Connect {
        bool operator==(const Connect&) const = default;
    };
    struct Disconnect {
        bool operator==(const Disconnect&) const = default;
    };
    struct GetStatus {
        bool operator==(const GetStatus&) const = default;
    };
    struct GenerateKeypair {
        bool operator==(const GenerateKeypair&) const = default;
    };
    struct GetPublicKey {
        bool operator==(const GetPublicKey&) const = default;
    };
    struct GetLogs {
        // As LEB128, a count of 300 is the two bytes 0xAC 0x02 after the command index 6.
        std::uint32_t count = 0;
        bool operator==(const GetLogs&) const = default;
    };
    struct Reserved7 {
        bool operator==(const Reserved7&) const = default;
    };
    struct Reserved8 {
        bool operator==(const Reserved8&) const = default;
    };
    struct SetCrashReporting {
        bool enabled = false;
        bool operator==(const SetCrashReporting&) const = default;
    };
    struct GetVersion {
        bool operator==(const GetVersion&) const = default;
    };
    struct GetDnsFilters {
        bool operator==(const GetDnsFilters&) const = default;
    };
    struct SetDnsFilters {
        DnsFilters filters;
        bool operator==(const SetDnsFilters&) const = default;
    };
    struct GetAllowLocalNetwork {
        bool operator==(const GetAllowLocalNetwork&) const = default;
    };
    struct SetAllowLocalNetwork {
        bool allow = false;
        bool operator==(const SetAllowLocalNetwork&) const = default;
    };

    // Default construction gives SetConfig with an empty VpnConfig.
    std::variant<SetConfig, Connect, Disconnect, GetStatus, GenerateKeypair, GetPublicKey, GetLogs,
                 Reserved7, Reserved8, SetCrashReporting, GetVersion, GetDnsFilters, SetDnsFilters,
                 GetAllowLocalNetwork, SetAllowLocalNetwork>
        value;
    bool operator==(const DaemonCommand&) const = default;
};

// Eight answer kinds at indices 0 to 7; ReservedFlag holds index 4 between Logs and Version and
// carries one byte of data.
struct ResponseData {
    struct Status {
        DaemonStatus status;
        bool operator==(const Status&) const = default;
    };
    struct Keypair {
        std::string private_key;
        std::string public_key;
        bool operator==(const Keypair&) const = default;
    };
    struct PublicKey {
        std::string key;
        bool operator==(const PublicKey&) const = default;
    };
    struct Logs {
        DaemonLogList entries;
        bool operator==(const Logs&) const = default;
    };
    struct ReservedFlag {
        bool flag = false;
        bool operator==(const ReservedFlag&) const = default;
    };
    struct Version {
        std::string version;
        bool operator==(const Version&) const = default;
    };
    struct DnsFilters {
        // Qualified because inside ResponseData the bare name DnsFilters means this wrapper
        // struct.
        transport::DnsFilters filters;
        bool operator==(const DnsFilters&) const = default;
    };
    struct AllowLocalNetwork {
        bool allow = false;
        bool operator==(const AllowLocalNetwork&) const = default;
    };

    std::variant<Status, Keypair, PublicKey, Logs, ReservedFlag, Version, DnsFilters,
                 AllowLocalNetwork>
        value;
    bool operator==(const ResponseData&) const = default;
};

struct DaemonResponse {
    // An answer without data carries no ResponseData.
    struct Ok {
        std::optional<ResponseData> data;
        bool operator==(const Ok&) const = default;
    };
    // A refusal with the daemon's message.
    struct Err {
        std::string message;
        bool operator==(const Err&) const = default;
    };

    // Ok is index 0 and Err index 1, so a default DaemonResponse is Ok without data, which encodes
    // as index 0 and one marker byte.
    std::variant<Ok, Err> value{};
    bool operator==(const DaemonResponse&) const = default;
};

struct Message {
    struct Request {
        DaemonCommand command;
        bool operator==(const Request&) const = default;
    };
    struct Response {
        DaemonResponse response;
        bool operator==(const Response&) const = default;
    };

    // Defaults to a Request holding the default command, SetConfig.
    std::variant<Request, Response> value{};
    bool operator==(const Message&) const = default;
};

// A UUID in RFC 4122 byte order; on the wire it is a byte string of exactly 16.
using MessageId = std::array<std::uint8_t, 16>;

// Written as id, message, then timestamp; the 64-bit timestamp takes up to ten LEB128 bytes, since
// each byte carries seven bits.
struct Envelope {
    // All zero until set; transport_request fills it from new_message_id.
    MessageId id{};
    Message message{};
    // Milliseconds since 1970-01-01 00:00 UTC when the envelope was built.
    std::uint64_t timestamp = 0;
    bool operator==(const Envelope&) const = default;
};

} // namespace zuvo::transport

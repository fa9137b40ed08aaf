/*
 * Serializes daemon results into JSON object texts: connection status in a full and a short form,
 * keypairs, log lists, DNS filters and the daemon-connection flag. Each record is built with
 * JsonObjectWriter over one string. The two status forms share status_head's leading keys, and the
 * full form appends the quality figures before finish closes the object. State and endpoint are
 * turned into text first, so the writer only receives strings, numbers, optionals and booleans.
 */
#include "shell/src/vpn_client/records.hpp"

#include "common/util/overloaded.hpp"
#include "common/util/rfc3339.hpp"
#include "shell/src/lib/json_writer.hpp"

#include <optional>
#include <variant>

namespace zuvo::shell {

namespace {

// The leading keys that the status record and the status event share.
JsonObjectWriter status_head(const transport::DaemonStatus& status) {
    // Room for the whole record at once: a connected status is some 450 bytes.
    std::string text;
    text.reserve(512);
    // Only the Error alternative carries a message; in any other state the daemon's optional error
    // field is written as is, possibly none.
    const auto* failed = std::get_if<transport::ConnectionState::Error>(&status.state.value);
    // In the error state its message replaces the daemon's own `error` field.
    const std::optional<std::string> error = failed ? std::optional(failed->message) : status.error;
    std::optional<std::string> endpoint;
    // Endpoint stays unset when the daemon reported none, so its field gets the writer's handling
    // of an empty optional.
    if (status.endpoint) {
        endpoint = endpoint_text(*status.endpoint);
    }
    JsonObjectWriter writer(std::move(text));
    writer.field("state", connection_state_text(status.state))
        .field("error", error)
        .field("connected_at", status.connected_at)
        .field("endpoint", endpoint)
        .field("last_handshake", status.last_handshake)
        .field("tx_bytes", status.tx_bytes)
        .field("rx_bytes", status.rx_bytes)
        .field("tx_bandwidth", status.tx_bandwidth)
        .field("rx_bandwidth", status.rx_bandwidth);
    // Returned unfinished, so each caller may append more keys before finish closes the object.
    return writer;
}

} // namespace

std::string connection_state_text(const transport::ConnectionState& state) {
    using S = transport::ConnectionState;
    // Each alternative maps to its own name; the lambdas return string literals, made std::string
    // on return. A state alternative with no matching lambda stops the build.
    return std::visit(Overloaded{
                          [](const S::Disconnected&) { return "Disconnected"; },
                          [](const S::Connecting&) { return "Connecting"; },
                          [](const S::Handshaking&) { return "Handshaking"; },
                          [](const S::Connected&) { return "Connected"; },
                          [](const S::Reconnecting&) { return "Reconnecting"; },
                          [](const S::Disconnecting&) { return "Disconnecting"; },
                          [](const S::Error&) { return "Error"; },
                      },
                      state.value);
}

std::string endpoint_text(const transport::SocketAddress& endpoint) {
    return transport::to_string(endpoint);
}

std::string ui_connection_status_json(const transport::DaemonStatus& status) {
    // The full record: the shared head, then the link-quality figures that only this form carries.
    auto writer = status_head(status);
    writer.field("handshake_count", status.handshake_count)
        .field("time_since_last_handshake_secs", status.time_since_last_handshake_secs)
        .field("estimated_rtt_ms", status.estimated_rtt_ms)
        .field("packet_loss_ratio", status.packet_loss_ratio)
        .field("connection_duration_secs", status.connection_duration_secs);
    return writer.finish();
}

std::string status_sync_json(const transport::DaemonStatus& status) {
    // The short form is the head alone, closed at once.
    return status_head(status).finish();
}

std::string keypair_json(const transport::ResponseData::Keypair& keypair) {
    return JsonObjectWriter()
        .field("private_key", keypair.private_key)
        .field("public_key", keypair.public_key)
        .finish();
}

std::string log_entries_json(const transport::DaemonLogList& entries) {
    // Every entry is written onto the one text, whose room is made for all of
    // them at once: the keys, the number and the quotes take some 70 bytes.
    std::size_t size = 2;
    // Two entries with level, target and message of 4, 10 and 20 bytes reserve 2 + 2 × (72 + 34) =
    // 214 bytes. If escaping makes the text longer, the string simply grows.
    for (const auto& entry : entries) {
        size += 72 + entry.level.size() + entry.target.size() + entry.message.size();
    }
    std::string text;
    text.reserve(size);
    text.push_back('[');
    for (const auto& entry : entries) {
        // More than the opening bracket means an object is already written, so a comma goes before
        // each entry but the first.
        if (text.size() > 1) {
            text.push_back(',');
        }
        // The writer takes the whole text, appends one object and hands the text back, so no
        // separate string is built per entry.
        text = JsonObjectWriter(std::move(text))
                   .field("timestamp", entry.timestamp)
                   .field("level", entry.level)
                   .field("target", entry.target)
                   .field("message", entry.message)
                   .finish();
    }
    // An empty list gives [].
    text.push_back(']');
    return text;
}

std::string dns_filters_json(const transport::DnsFilters& filters) {
    return JsonObjectWriter()
        .field("ads", filters.ads)
        .field("trackers", filters.trackers)
        .field("malware", filters.malware)
        .field("adult", filters.adult)
        .field("gambling", filters.gambling)
        .field("social", filters.social)
        .finish();
}

// now is supplied by the caller and written as an RFC 3339 UTC text next to the flag.
std::string daemon_connection_json(bool connected, std::chrono::system_clock::time_point now) {
    return JsonObjectWriter()
        .field("connected", connected)
        .field("timestamp", rfc3339_utc(now))
        .finish();
}

} // namespace zuvo::shell

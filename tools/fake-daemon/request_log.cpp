/*
 * Records each request as its sequence number, arrival in microseconds, connection, variant index,
 * and whether a keepalive came. It renders these as JSON through one table of kind names and
 * argument keys. The table is indexed by DaemonCommand's variant index, so its rows must follow
 * the variant's order. command_kind reads the same table.
 */
#include "tools/fake-daemon/request_log.hpp"

#include <array>
#include <fmt/format.h>
#include <variant>

namespace zuvo::fake_daemon {

namespace {

using transport::DaemonCommand;

// Kinds and argument keys by variant index, in the order of DaemonCommand.
struct KindRow {
    std::string_view name;
    std::vector<std::string_view> keys;
};

// The table is built once on first use and shared by json_after and command_kind.
const std::array<KindRow, std::variant_size_v<decltype(DaemonCommand::value)>>& kind_table() {
    static const std::array<KindRow, std::variant_size_v<decltype(DaemonCommand::value)>> table{{
        {"SetConfig",
         {"config.private_key", "config.public_key", "config.preshared_key", "config.endpoint",
          "config.addresses", "config.allowed_ips", "config.dns", "config.mtu"}},
        {"Connect", {}},
        {"Disconnect", {}},
        {"GetStatus", {}},
        {"GenerateKeypair", {}},
        {"GetPublicKey", {}},
        {"GetLogs", {"count"}},
        {"Reserved7", {}},
        {"Reserved8", {}},
        {"SetCrashReporting", {"enabled"}},
        {"GetVersion", {}},
        {"GetDnsFilters", {}},
        {"SetDnsFilters",
         {"filters.ads", "filters.trackers", "filters.malware", "filters.adult", "filters.gambling",
          "filters.social"}},
        {"GetAllowLocalNetwork", {}},
        {"SetAllowLocalNetwork", {"allow"}},
    }};
    return table;
}

constexpr std::string_view keepalive_key = "config.keepalive";

// Only SetConfig can carry the optional keepalive; for every other command this is false.
bool carries_keepalive(const DaemonCommand& command) {
    const auto* set = std::get_if<DaemonCommand::SetConfig>(&command.value);
    return set != nullptr && set->config.keepalive.has_value();
}

// The row's keys are copied so keepalive can be appended: a SetConfig with keepalive 25 gives the
// eight config keys, then "config.keepalive".
std::vector<std::string_view> keys_of(std::size_t kind, bool keepalive) {
    auto keys = kind_table()[kind].keys;
    if (keepalive) {
        keys.push_back(keepalive_key);
    }
    return keys;
}

} // namespace

void RequestLog::record(const DaemonCommand& command, std::uint64_t connection,
                        std::chrono::system_clock::time_point arrival) {
    // At capacity the oldest entry is dropped before the new one is added, so seq numbers stay
    // consecutive from front to back.
    if (entries_.size() == capacity) {
        entries_.pop_front();
    }
    const auto at_us =
        std::chrono::duration_cast<std::chrono::microseconds>(arrival.time_since_epoch()).count();
    // count_ is incremented first, so the first request gets seq 1 and count() equals the last
    // seq.
    entries_.push_back(Entry{++count_, static_cast<std::int64_t>(at_us), connection,
                             command.value.index(), carries_keepalive(command)});
}

std::string RequestLog::json_after(std::uint64_t after) const {
    std::string text = "[";
    // Numbers are consecutive, so the first wanted entry is found by position.
    const std::uint64_t first = entries_.empty() ? 0 : entries_.front().seq;
    // Worked example: entries hold seq 5 to 9 and after is 6, so skip is 6-5+1 = 2 and output
    // starts at 7. An after of 20 caps skip at 5, giving "[]". An after below 5 skips nothing.
    const std::size_t skip =
        after < first
            ? 0
            : static_cast<std::size_t>(std::min<std::uint64_t>(after - first + 1, entries_.size()));
    for (auto entry = entries_.begin() + static_cast<std::ptrdiff_t>(skip); entry != entries_.end();
         ++entry) {
        // The text holds only "[" until the first entry is written, so a size above 1 means a
        // comma is due.
        if (text.size() > 1) {
            text.push_back(',');
        }
        // Kind names and keys come from the fixed table and are written without JSON escaping.
        fmt::format_to(std::back_inserter(text),
                       R"({{"seq":{},"at_us":{},"connection":{},"kind":"{}","keys":[)", entry->seq,
                       entry->at_us, entry->connection, kind_table()[entry->kind].name);
        bool first_key = true;
        for (const auto key : keys_of(entry->kind, entry->keepalive)) {
            fmt::format_to(std::back_inserter(text), R"({}"{}")", first_key ? "" : ",", key);
            first_key = false;
        }
        text += "]}";
    }
    text.push_back(']');
    return text;
}

std::string_view command_kind(const DaemonCommand& command) {
    return kind_table()[command.value.index()].name;
}

} // namespace zuvo::fake_daemon

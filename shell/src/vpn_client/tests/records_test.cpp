/*
 * Checks each JSON builder against its whole expected string, so a change in key order, in null
 * for absent values, in number form or in escaping fails a test. Most cases start from a status
 * holding nothing but its state and set only the fields under test.
 */
#include "shell/src/vpn_client/records.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace zuvo::transport;
using zuvo::shell::ui_connection_status_json;

// The twelve keys after state and error as a bare status writes them, closing brace included;
// tests that leave every figure unset append this to their own start.
constexpr const char* all_null_tail =
    R"("connected_at":null,"endpoint":null,"last_handshake":null,"tx_bytes":null,)"
    R"("rx_bytes":null,"tx_bandwidth":null,"rx_bandwidth":null,"handshake_count":null,)"
    R"("time_since_last_handshake_secs":null,"estimated_rtt_ms":null,)"
    R"("packet_loss_ratio":null,"connection_duration_secs":null})";

// A default status with only its state set; every optional figure stays absent, which the first
// test shows comes out as null.
DaemonStatus status_in(ConnectionState state) {
    DaemonStatus status;
    status.state = std::move(state);
    return status;
}

TEST(UiConnectionStatus, ABareStatusHasEveryKeyWithNull) {
    EXPECT_EQ(ui_connection_status_json(status_in({ConnectionState::Disconnected{}})),
              std::string(R"({"state":"Disconnected","error":null,)") + all_null_tail);
}

// The Error variant's own message fills the error key, and the daemon's separate error text is
// dropped.
TEST(UiConnectionStatus, TheErrorStateMessageReplacesTheDaemonsErrorField) {
    auto status = status_in({ConnectionState::Error{"handshake failed"}});
    status.error = "something else";
    EXPECT_EQ(ui_connection_status_json(status),
              std::string(R"({"state":"Error","error":"handshake failed",)") + all_null_tail);
}

TEST(UiConnectionStatus, OutsideTheErrorStateTheDaemonsErrorIsPassedOn) {
    auto status = status_in({ConnectionState::Connected{}});
    status.error = "stale";
    EXPECT_EQ(ui_connection_status_json(status),
              std::string(R"({"state":"Connected","error":"stale",)") + all_null_tail);
}

TEST(UiConnectionStatus, EveryFigureIsPassedOnUnchangedInKeyOrder) {
    auto status = status_in({ConnectionState::Handshaking{}});
    status.connected_at = 1;
    status.endpoint = SocketAddress{Ipv4Address{{10, 0, 0, 1}}, 51820};
    status.last_handshake = 2;
    // The largest 64-bit and 32-bit values must come out digit for digit; a double could not hold
    // 18446744073709551615 exactly.
    status.tx_bytes = 18446744073709551615ull;
    status.rx_bytes = 4;
    status.tx_bandwidth = 5;
    status.rx_bandwidth = 6;
    status.handshake_count = 4294967295u;
    status.time_since_last_handshake_secs = 8;
    status.estimated_rtt_ms = 9;
    status.packet_loss_ratio = 0.25;
    status.connection_duration_secs = 10;
    EXPECT_EQ(ui_connection_status_json(status),
              R"({"state":"Handshaking","error":null,"connected_at":1,)"
              R"("endpoint":"10.0.0.1:51820","last_handshake":2,)"
              R"("tx_bytes":18446744073709551615,"rx_bytes":4,"tx_bandwidth":5,)"
              R"("rx_bandwidth":6,"handshake_count":4294967295,)"
              R"("time_since_last_handshake_secs":8,"estimated_rtt_ms":9,)"
              R"("packet_loss_ratio":0.25,"connection_duration_secs":10})");
}

struct StateCase {
    ConnectionState state;
    const char* text;
};

class StateTexts : public testing::TestWithParam<StateCase> {};

TEST_P(StateTexts, NameTheVariant) {
    EXPECT_EQ(zuvo::shell::connection_state_text(GetParam().state), GetParam().text);
}

// Error carries a message, yet only the variant's name is written.
INSTANTIATE_TEST_SUITE_P(
    Variants, StateTexts,
    testing::Values(StateCase{{ConnectionState::Disconnected{}}, "Disconnected"},
                    StateCase{{ConnectionState::Connecting{}}, "Connecting"},
                    StateCase{{ConnectionState::Handshaking{}}, "Handshaking"},
                    StateCase{{ConnectionState::Connected{}}, "Connected"},
                    StateCase{{ConnectionState::Reconnecting{}}, "Reconnecting"},
                    StateCase{{ConnectionState::Disconnecting{}}, "Disconnecting"},
                    StateCase{{ConnectionState::Error{"x"}}, "Error"}));

struct EndpointCase {
    SocketAddress endpoint;
    const char* text;
};

class EndpointTexts : public testing::TestWithParam<EndpointCase> {};

TEST_P(EndpointTexts, UseTheStandardFormWithBracketsForIpv6) {
    EXPECT_EQ(zuvo::shell::endpoint_text(GetParam().endpoint), GetParam().text);
}

// Eight 16-bit groups become sixteen octets, high byte first: 0x2001 gives 0x20 then 0x01.
Ipv6Address v6(std::initializer_list<std::uint16_t> groups) {
    Ipv6Address address;
    std::size_t i = 0;
    for (const auto group : groups) {
        address.octets[i++] = static_cast<std::uint8_t>(group >> 8);
        address.octets[i++] = static_cast<std::uint8_t>(group & 0xff);
    }
    return address;
}

// Hex comes out lowercase without leading zeros (0xdb8 as db8, 0xFE80 as fe80), and the all-zero
// IPv4 address and port 0 get no special form.
INSTANTIATE_TEST_SUITE_P(
    Addresses, EndpointTexts,
    testing::Values(
        EndpointCase{{Ipv4Address{{10, 0, 0, 1}}, 51820}, "10.0.0.1:51820"},
        EndpointCase{{Ipv4Address{{0, 0, 0, 0}}, 0}, "0.0.0.0:0"},
        EndpointCase{{v6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}), 51820}, "[2001:db8::1]:51820"},
        EndpointCase{{v6({0, 0, 0, 0, 0, 0, 0, 1}), 65535}, "[::1]:65535"},
        // The longest run of zero groups is shortened, the first of equal runs.
        EndpointCase{{v6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}), 1}, "[2001:db8::1:0:0:1]:1"},
        // A single zero group is not shortened.
        EndpointCase{{v6({0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}), 1}, "[2001:db8:0:1:1:1:1:1]:1"},
        EndpointCase{{v6({0xFE80, 0, 0, 0, 0xABCD, 0, 0, 0}), 80}, "[fe80::abcd:0:0:0]:80"}));

struct RatioCase {
    double ratio;
    const char* text;
};

class PacketLossRatio : public testing::TestWithParam<RatioCase> {};

// Whole values keep a .0, 0.1 stays 0.1 rather than a long expansion, and infinities and NaN,
// which JSON cannot express, become null.
TEST_P(PacketLossRatio, IsWrittenShortestOrNullWhenNotFinite) {
    auto status = status_in({ConnectionState::Connected{}});
    status.packet_loss_ratio = GetParam().ratio;
    const auto json = ui_connection_status_json(status);
    // The trailing comma pins the whole value: without it, 0.1 would also match a longer digit
    // string starting with 0.1.
    EXPECT_NE(json.find(std::string("\"packet_loss_ratio\":") + GetParam().text + ","),
              std::string::npos)
        << json;
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, PacketLossRatio,
    testing::Values(RatioCase{0.0, "0.0"}, RatioCase{0.1, "0.1"}, RatioCase{1.0, "1.0"},
                    RatioCase{std::numeric_limits<double>::infinity(), "null"},
                    RatioCase{-std::numeric_limits<double>::infinity(), "null"},
                    RatioCase{std::numeric_limits<double>::quiet_NaN(), "null"}));

// The record ends after rx_bandwidth, so handshake_count is left out though it is set to 9; the
// Error message and the bracketed IPv6 endpoint are written as in the full record.
TEST(StatusSyncPayload, HoldsTheFirstNineKeysBuiltAlike) {
    auto status = status_in({ConnectionState::Error{"boom"}});
    status.endpoint = SocketAddress{v6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}), 51820};
    status.tx_bytes = 3;
    status.handshake_count = 9;
    EXPECT_EQ(zuvo::shell::status_sync_json(status),
              R"({"state":"Error","error":"boom","connected_at":null,)"
              R"("endpoint":"[2001:db8::1]:51820","last_handshake":null,"tx_bytes":3,)"
              R"("rx_bytes":null,"tx_bandwidth":null,"rx_bandwidth":null})");
}

TEST(OtherRecords, KeepTheirKeyOrderAndTexts) {
    // A quote inside a key is escaped with a backslash.
    EXPECT_EQ(zuvo::shell::keypair_json({"priv\"", "pub"}),
              R"({"private_key":"priv\"","public_key":"pub"})");
    // The six switches map to the keys in argument order.
    EXPECT_EQ(zuvo::shell::dns_filters_json({true, false, true, false, true, false}),
              R"({"ads":true,"trackers":false,"malware":true,"adult":false,)"
              R"("gambling":true,"social":false})");
    // No entries give an empty array, not null.
    EXPECT_EQ(zuvo::shell::log_entries_json({}), "[]");
    const DaemonLogList logs = {{2, "INFO", "a", "one"}, {1, "WARN", "b", "two\n\\\x01"}};
    EXPECT_EQ(zuvo::shell::log_entries_json(logs),
              R"([{"timestamp":2,"level":"INFO","target":"a","message":"one"},)"
              R"({"timestamp":1,"level":"WARN","target":"b","message":"two\n\\\u0001"}])");
}

TEST(DaemonConnectionPayload, CarriesTheFlagAndAnRfc3339Time) {
    using namespace std::chrono;
    // 123456700 ns is a whole number of 100 ns ticks, so the cast to the system clock's duration
    // keeps it exact even where that duration is 100 ns; the expected text shows nine fraction
    // digits, trailing zeros kept.
    const sys_time<nanoseconds> at = sys_days{2026y / 12 / 14} + 13h + 16min + 47s + 123456700ns;
    EXPECT_EQ(
        zuvo::shell::daemon_connection_json(true, time_point_cast<system_clock::duration>(at)),
        R"({"connected":true,"timestamp":"2026-12-14T13:16:47.123456700+00:00"})");
    // A whole second gets no fraction at all, and UTC is written as +00:00 rather than Z.
    EXPECT_EQ(zuvo::shell::daemon_connection_json(false, sys_days{2026y / 1 / 2} + 3h),
              R"({"connected":false,"timestamp":"2026-01-02T03:00:00+00:00"})");
}

} // namespace

/*
 * Pins the byte format of the message codec. Hand-written worked examples are checked in both
 * directions, every variant must round-trip at its tag index, and malformed bodies must make
 * decode<Envelope> fail with a named fault. Other cases bound the largest allocation made while
 * decoding a body that claims a huge count. Bodies are assembled from the same helpers throughout:
 * id_bytes gives the length-prefixed identifier, timestamp_bytes the six-byte timestamp, and
 * request/response wrap one command or response in an envelope with a one-byte timestamp. The
 * DecodeBounds tests read probe.largest() from a testing::AllocationProbe made just before
 * decoding.
 */
#include "zuvo-transport/src/client/message_codec.hpp"
#include "zuvo-transport/tests/allocation_probe.hpp"
#include "zuvo-transport/tests/hex.hpp"

#include <bit>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace zuvo::transport {
namespace {

using testing::concat;
using testing::encoded;
using testing::hex;

// Sixteen bytes, the only identifier length the decoder accepts; the fault table shows 15 and 17
// refused.
const MessageId sample_id = {0x6b, 0x1f, 0x3e, 0x07, 0x2a, 0x91, 0x4c, 0x55,
                             0x8e, 0x10, 0x77, 0x02, 0xd4, 0xc3, 0xb8, 0x19};
// 2026-12-15 in milliseconds: six LEB128 bytes, as for any present-day time.
constexpr std::uint64_t sample_timestamp = 1'797'336'000'000;
// Taken from the encoder rather than written out by hand. 1'797'336'000'000 lies between 2^35 and
// 2^42, so its LEB128 form needs six groups of seven bits.
const Bytes sample_timestamp_bytes = encoded(DaemonLogEntry{sample_timestamp, "", "", ""});

// The identifier as it travels: a length byte 0x10 (16), then the sixteen bytes of sample_id.
Bytes id_bytes() {
    Bytes bytes{0x10};
    bytes.insert(bytes.end(), sample_id.begin(), sample_id.end());
    return bytes;
}

Bytes timestamp_bytes() {
    // A log entry with empty texts is the timestamp followed by three zero lengths.
    return Bytes(sample_timestamp_bytes.begin(), sample_timestamp_bytes.end() - 3);
}

// Every field is filled, with an empty preshared key and one IPv4 and one IPv6 DNS server. The
// SetConfig round trip therefore covers both address tags and an empty text.
VpnConfig sample_config() {
    return VpnConfig{
        .private_key = "cHJpdmF0ZQ==",
        .public_key = "cHVibGlj",
        .preshared_key = "",
        .endpoint = SocketAddress{Ipv4Address{{1, 2, 3, 4}}, 51820},
        .addresses = {"10.64.0.2/32", "fd00::2/128"},
        .allowed_ips = {"0.0.0.0/0", "::/0"},
        .dns = {Ipv4Address{{10, 255, 255, 0}},
                Ipv6Address{{0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}},
        .mtu = 1420,
        .keepalive = 25,
    };
}

// Every optional field is present, with tx_bytes at u64 max, rx_bytes at zero and handshake_count
// at u32 max. The round trips therefore reach both the longest and the one-byte integer forms.
DaemonStatus full_status() {
    return DaemonStatus{
        .state = {ConnectionState::Connected{}},
        .error = "none",
        .connected_at = 1'797'336'000,
        .endpoint =
            SocketAddress{Ipv6Address{{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
                          51820},
        .last_handshake = 1'797'336'010,
        .tx_bytes = std::numeric_limits<std::uint64_t>::max(),
        .rx_bytes = 0,
        .tx_bandwidth = 1'000'000,
        .rx_bandwidth = 2'000'000,
        .handshake_count = std::numeric_limits<std::uint32_t>::max(),
        .time_since_last_handshake_secs = 12,
        .estimated_rtt_ms = 31,
        .packet_loss_ratio = 0.125,
        .connection_duration_secs = 3600,
    };
}

// ---- Worked examples, byte for byte, both directions ----

struct ExampleCase {
    std::string name;
    Bytes actual;   // what the encoder wrote
    Bytes expected; // the example's bytes
    // Worked out by example() when the case list is built; the test body only reads it.
    bool decodes_back = false;
};

// Lets gtest report a failing case by its name instead of dumping its bytes.
void PrintTo(const ExampleCase& c, std::ostream* os) {
    *os << c.name;
}

// Both directions are run here. value is encoded for comparison against expected, and expected is
// decoded and compared with value. A decode error counts as not decoding back.
template <typename T> ExampleCase example(std::string name, const T& value, Bytes expected) {
    auto decoded = decode<T>(expected);
    return {std::move(name), encoded(value), expected, decoded.has_value() && *decoded == value};
}

std::vector<ExampleCase> examples() {
    // Wraps a message with the fixed identifier and the six-byte timestamp, so those examples end
    // with timestamp_bytes().
    const auto envelope = [](Message message) {
        return Envelope{sample_id, std::move(message), sample_timestamp};
    };
    VpnConfig no_keepalive = sample_config();
    no_keepalive.keepalive.reset();
    // 00 03 is the Request tag then GetStatus's index 3, and 01 00 00 is Response, Ok, then an
    // absent-data marker. Integers are LEB128, low seven bits first, with 0x80 on every byte but
    // the last. For example, 300 = 2·128 + 44 gives AC 02, 51820 = 3·16384 + 20·128 + 108 gives EC
    // 94 03, 1420 = 11·128 + 12 gives 8C 0B, and 443 = 3·128 + 59 gives BB 03. Texts are a length
    // then their bytes, as in 04 62 6F 6F 6D.
    return {
        example("StatusRequest", envelope({Message::Request{{DaemonCommand::GetStatus{}}}}),
                concat({id_bytes(), hex("00 03"), timestamp_bytes()})),
        example("AnswerWithoutData", envelope({Message::Response{{DaemonResponse::Ok{}}}}),
                concat({id_bytes(), hex("01 00 00"), timestamp_bytes()})),
        example("Refusal", envelope({Message::Response{{DaemonResponse::Err{"boom"}}}}),
                concat({id_bytes(), hex("01 01 04 62 6F 6F 6D"), timestamp_bytes()})),
        example("SetDnsFiltersMalware",
                DaemonCommand{DaemonCommand::SetDnsFilters{DnsFilters{.malware = true}}},
                hex("0C 00 00 01 00 00 00")),
        example("GetLogs300", DaemonCommand{DaemonCommand::GetLogs{300}}, hex("06 AC 02")),
        example("Endpoint", SocketAddress{Ipv4Address{{1, 2, 3, 4}}, 51820},
                hex("00 01 02 03 04 EC 94 03")),
        example("DnsServer", IpAddress{Ipv4Address{{10, 255, 255, 0}}}, hex("00 0A FF FF 00")),
        // The config's tail: dns list of one, mtu 1420, keep-alive 25 or absent.
        example("ConfigTail",
                VpnConfig{.endpoint = SocketAddress{Ipv4Address{{1, 2, 3, 4}}, 51820},
                          .dns = {Ipv4Address{{10, 255, 255, 0}}},
                          .mtu = 1420,
                          .keepalive = 25},
                hex("00 00 00 00 01 02 03 04 EC 94 03 00 00 01 00 0A FF FF 00 8C 0B 01 19")),
        example("ConfigWithoutKeepalive",
                VpnConfig{.endpoint = SocketAddress{Ipv4Address{{1, 2, 3, 4}}, 51820}, .mtu = 1420},
                hex("00 00 00 00 01 02 03 04 EC 94 03 00 00 00 8C 0B 00")),
        example("ConnectedStatusAllAbsent", DaemonStatus{.state = {ConnectionState::Connected{}}},
                hex("03 00 00 00 00 00 00 00 00 00 00 00 00 00")),
        example("ErrorState", ConnectionState{ConnectionState::Error{"x"}}, hex("06 01 78")),
        example("Ipv6SocketAddress",
                SocketAddress{
                    Ipv6Address{{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}, 443},
                hex("01 20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 01 BB 03")),
        example("LogEntry", DaemonLogEntry{300, "INFO", "t", "hi"},
                hex("AC 02 04 49 4E 46 4F 01 74 02 68 69")),
    };
}

class WorkedExample : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(WorkedExample, EncodesToTheExampleBytesAndDecodesBack) {
    const auto& c = GetParam();
    // Encoding and decoding are checked separately, so a case whose bytes match but which decodes
    // to a different value still fails.
    EXPECT_EQ(c.actual, c.expected);
    EXPECT_TRUE(c.decodes_back);
}

// gtest accepts only letters, digits and underscores in a generated test name, which is why the
// case names are written joined.
INSTANTIATE_TEST_SUITE_P(Examples, WorkedExample, ::testing::ValuesIn(examples()),
                         [](const auto& info) { return info.param.name; });

TEST(WorkedExample, PresentDayTimestampTakesSixBytes) {
    EXPECT_EQ(timestamp_bytes().size(), 6u);
    // With timestamp 0 the body is 17 identifier bytes, 00, 03 and one timestamp byte, 20 in all.
    const auto body =
        encoded(Envelope{sample_id, {Message::Request{{DaemonCommand::GetStatus{}}}}, 0});
    EXPECT_EQ(body.size(), 20u); // 25 with a six-byte timestamp instead of one byte
}

// ---- Every variant round-trips, at its table index ----

std::vector<DaemonCommand> every_command() {
    using D = DaemonCommand;
    // Listed in tag order, so each value's position is the first byte it must encode to. GetLogs
    // carries u32 max to reach its five-byte form.
    return {
        {D::SetConfig{sample_config()}},
        {D::Connect{}},
        {D::Disconnect{}},
        {D::GetStatus{}},
        {D::GenerateKeypair{}},
        {D::GetPublicKey{}},
        {D::GetLogs{std::numeric_limits<std::uint32_t>::max()}},
        {D::Reserved7{}},
        {D::Reserved8{}},
        {D::SetCrashReporting{true}},
        {D::GetVersion{}},
        {D::GetDnsFilters{}},
        {D::SetDnsFilters{DnsFilters{true, false, true, false, true, false}}},
        {D::GetAllowLocalNetwork{}},
        {D::SetAllowLocalNetwork{true}},
    };
}

std::vector<ResponseData> every_response_data() {
    using R = ResponseData;
    // Eight kinds with tags 0 to 7. The second log line holds multi-byte UTF-8, which the text
    // check must accept.
    return {
        {R::Status{full_status()}},
        {R::Keypair{"private", "public"}},
        {R::PublicKey{"public"}},
        {R::Logs{{{1, "INFO", "daemon", "started"}, {2, "WARN", "tunnel", "Grüße ✓"}}}},
        {R::ReservedFlag{true}},
        {R::Version{"0.9.0"}},
        {R::DnsFilters{DnsFilters{false, true, false, true, false, true}}},
        {R::AllowLocalNetwork{true}},
    };
}

std::vector<ConnectionState> every_state() {
    using S = ConnectionState;
    // Seven states with tags 0 to 6; only Error carries a text.
    return {{S::Disconnected{}}, {S::Connecting{}},    {S::Handshaking{}},  {S::Connected{}},
            {S::Reconnecting{}}, {S::Disconnecting{}}, {S::Error{"failed"}}};
}

// Each tag here is below 128, so it encodes as a single LEB128 byte equal to the value's position.
// SCOPED_TRACE labels any failure with that position.
template <typename T> void expect_round_trips_at_their_indices(const std::vector<T>& values) {
    for (std::size_t index = 0; index < values.size(); ++index) {
        SCOPED_TRACE(index);
        const auto bytes = encoded(values[index]);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes[0], index);
        auto decoded = decode<T>(bytes);
        // ASSERT returns from the helper, so *decoded is never read from an error.
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(*decoded, values[index]);
    }
}

TEST(RoundTrip, EveryDaemonCommand) {
    expect_round_trips_at_their_indices(every_command());
}

TEST(RoundTrip, EveryResponseData) {
    expect_round_trips_at_their_indices(every_response_data());
}

TEST(RoundTrip, EveryConnectionState) {
    expect_round_trips_at_their_indices(every_state());
}

// A status is the one place a state is nested. Every other field stays present, so each state is
// decoded amid all of them.
TEST(RoundTrip, EveryStateInsideAStatus) {
    for (const auto& state : every_state()) {
        DaemonStatus status = full_status();
        status.state = state;
        auto decoded = decode<DaemonStatus>(encoded(status));
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(*decoded, status);
    }
}

// Covers every request, both bare responses and every Ok carrying data. The u64 max timestamp also
// gives every envelope a ten-byte integer.
TEST(RoundTrip, EveryMessageInAnEnvelope) {
    std::vector<Message> messages;
    for (const auto& command : every_command()) {
        messages.push_back({Message::Request{command}});
    }
    messages.push_back({Message::Response{{DaemonResponse::Ok{}}}});
    messages.push_back({Message::Response{{DaemonResponse::Err{"refused"}}}});
    for (const auto& data : every_response_data()) {
        messages.push_back({Message::Response{{DaemonResponse::Ok{data}}}});
    }
    for (const auto& message : messages) {
        const Envelope envelope{sample_id, message, std::numeric_limits<std::uint64_t>::max()};
        auto decoded = decode<Envelope>(encoded(envelope));
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(*decoded, envelope);
    }
}

TEST(RoundTrip, ExtremeIntegersUseTheirFullWidth) {
    VpnConfig config = sample_config();
    // mtu at u16 max needs all three of its bytes. keepalive 0 checks that a present zero stays
    // apart from an absent value.
    config.mtu = std::numeric_limits<std::uint16_t>::max();
    config.keepalive = 0;
    const auto bytes = encoded(config);
    auto decoded = decode<VpnConfig>(bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(*decoded, config);
    // u64 max takes ten bytes.
    EXPECT_EQ(encoded(DaemonLogEntry{std::numeric_limits<std::uint64_t>::max(), "", "", ""}),
              hex("FF FF FF FF FF FF FF FF FF 01 00 00 00"));
}

TEST(RoundTrip, EveryIntegerWidthReadsBackWithOrWithoutBytesBehind) {
    // The smallest and the largest value of each width from one byte to ten;
    // with a word of bytes behind it, a value of up to eight is read at once.
    for (int width = 1; width <= 10; ++width) {
        // For width 2 this gives 128 (80 01) and 16383 (FF 7F). Width 10 runs from 2^63 to u64
        // max, as a shift by 70 would overflow.
        const std::uint64_t smallest = width == 1 ? 0 : std::uint64_t{1} << (7 * (width - 1));
        const std::uint64_t largest = width == 10 ? std::numeric_limits<std::uint64_t>::max()
                                                  : (std::uint64_t{1} << (7 * width)) - 1;
        for (const std::uint64_t value : {smallest, largest}) {
            for (const bool bytes_behind : {false, true}) {
                SCOPED_TRACE(std::to_string(value) + (bytes_behind ? " with bytes behind" : ""));
                auto bytes = encoded(DaemonLogEntry{value, "", "", ""});
                // The three extra bytes are the zero lengths of the three empty texts.
                ASSERT_EQ(bytes.size(), static_cast<std::size_t>(width) + 3);
                if (bytes_behind) {
                    // 0xFF bytes have the continuation bit set, so the value only comes out right
                    // if the decoder stops at the value's own last byte.
                    bytes.insert(bytes.end(), 8, 0xFF);
                }
                auto decoded = decode<DaemonLogEntry>(bytes);
                ASSERT_TRUE(decoded.has_value()) << decoded.error();
                EXPECT_EQ(decoded->timestamp, value);
            }
        }
    }
}

TEST(RoundTrip, PacketLossTravelsAsItsRawBits) {
    // A NaN with a payload, negative and positive infinity, and negative zero. Comparing these as
    // doubles cannot confirm them, since NaN never equals itself and -0 equals +0, so the bit
    // patterns are compared instead.
    for (std::uint64_t bits :
         {std::uint64_t{0x7FF8000000000123}, std::uint64_t{0xFFF0000000000000},
          std::uint64_t{0x7FF0000000000000}, std::uint64_t{0x8000000000000000}}) {
        DaemonStatus status{.state = {ConnectionState::Connected{}},
                            .packet_loss_ratio = std::bit_cast<double>(bits)};
        const auto bytes = encoded(status);
        // state, twelve absent options, the present marker and 8 little-endian bytes, one more.
        ASSERT_EQ(bytes.size(), 1u + 11u + 1u + 8u + 1u);
        // bytes[12] is the presence marker, so the f64 occupies bytes 13 to 20, lowest byte first.
        EXPECT_EQ(bytes[13], static_cast<std::uint8_t>(bits));
        EXPECT_EQ(bytes[20], static_cast<std::uint8_t>(bits >> 56));
        auto decoded = decode<DaemonStatus>(bytes);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        ASSERT_TRUE(decoded->packet_loss_ratio.has_value());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*decoded->packet_loss_ratio), bits);
    }
}

// The decoder stops where the envelope ends and does not require the input to be used up.
TEST(Decode, BytesAfterTheEnvelopeAreNotExamined) {
    const Envelope envelope{sample_id, {Message::Request{{DaemonCommand::Connect{}}}}, 7};
    auto bytes = encoded(envelope);
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0x02});
    auto decoded = decode<Envelope>(bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(*decoded, envelope);
}

// ---- Faults ----

struct FaultCase {
    std::string name;
    Bytes body;        // an Envelope body
    std::string fault; // a part of the fault text
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// A request body: identifier, Request tag 00, the command's bytes, then a one-byte timestamp 01.
Bytes request(std::string_view command_hex) {
    return concat({id_bytes(), hex("00"), hex(command_hex), hex("01")});
}

// The same shape with the Response tag 01 in front of the response's bytes.
Bytes response_of(const Bytes& response_bytes) {
    return concat({id_bytes(), hex("01"), response_bytes, hex("01")});
}

Bytes response(std::string_view response_hex) {
    return response_of(hex(response_hex));
}

// Each body is built to break at one spot. In the config bodies, the leading 00 is SetConfig and
// three 00 are empty keys; then come the endpoint, two empty lists, the dns count, and 8C 0B for
// mtu 1420. C3 28 is a lead byte without its continuation, ED A0 80 encodes a surrogate, and C0 AF
// is an overlong form, all refused by UTF-8.
std::vector<FaultCase> faults() {
    // Promises sixteen identifier bytes but supplies five.
    Bytes short_id = hex("10 01 02 03 04 05");
    // A 17-byte identifier followed by an otherwise valid GetStatus request and timestamp.
    Bytes long_id_length = concat({hex("11"), Bytes(17, 0), hex("00 03 01")});
    Bytes short_id_length = concat({hex("0F"), Bytes(15, 0), hex("00 03 01")});
    // u16 allows three LEB128 bytes and u32 five. 80 80 04 is 4·16384 = 65536 and 80 80 80 80 10
    // is 16·2^28 = 2^32, one past each maximum. In a u64 the tenth byte may carry only bit 63, so
    // 02 there overflows. Nine FF then 01 is a text length of u64 max, which must end as a short
    // body rather than a huge allocation.
    return {
        {"EmptyBody", {}, "unexpected end of body"},
        {"StopsInsideTheIdentifier", short_id, "unexpected end of body"},
        {"IdentifierLength17", long_id_length, "message identifier of 17 bytes"},
        {"IdentifierLength15", short_id_length, "message identifier of 15 bytes"},
        {"NoTimestamp", concat({id_bytes(), hex("00 03")}), "unexpected end of body"},
        {"MessageIndex2", concat({id_bytes(), hex("02 00 01")}), "invalid Message index 2"},
        {"CommandIndex15", request("0F"), "invalid DaemonCommand index 15"},
        {"ResponseIndex2", response("02"), "invalid DaemonResponse index 2"},
        {"ResponseDataIndex8", response("00 01 08"), "invalid ResponseData index 8"},
        {"ConnectionStateIndex7", response("00 01 00 07"), "invalid ConnectionState index 7"},
        {"SocketAddressIndex2", request("00 00 00 00 02 01 02 03 04 00"),
         "invalid socket address index 2"},
        {"IpAddressIndex2", request("00 00 00 00 00 01 02 03 04 00 00 00 01 02 0A 00 00 01"),
         "invalid IP address index 2"},
        {"BoolByte2", request("09 02"), "invalid bool byte 2"},
        {"OptionByte2", response("00 02"), "invalid option marker byte 2"},
        {"KeepaliveMarker2", request("00 00 00 00 00 01 02 03 04 00 00 00 00 8C 0B 02"),
         "invalid option marker byte 2"},
        {"EnumIndexTooLong", request("80 80 80 80 80 00"), "longer than 5 bytes"},
        {"MtuLongerThanThreeBytes", request("00 00 00 00 00 01 02 03 04 00 00 00 00 80 80 80 00"),
         "longer than 3 bytes for u16"},
        {"MtuAbove65535", request("00 00 00 00 00 01 02 03 04 00 00 00 00 80 80 04 00"),
         "does not fit u16"},
        {"LogCountAboveU32", request("06 80 80 80 80 10"), "does not fit u32"},
        {"LogCountLongerThanFiveBytes", request("06 80 80 80 80 80 00"),
         "longer than 5 bytes for u32"},
        // The same faults with a word of body behind them.
        {"PortLongerThanThreeBytesWithBytesBehind",
         request("00 00 00 00 00 01 02 03 04 80 80 80 00 00 00 00 8C 0B 00"),
         "integer longer than 3 bytes for u16"},
        {"PortAbove65535WithBytesBehind",
         request("00 00 00 00 00 01 02 03 04 80 80 04 00 00 00 8C 0B 00"),
         "integer does not fit u16"},
        {"LogCountAboveU32WithBytesBehind", request("06 80 80 80 80 10 00 00 00"),
         "integer does not fit u32"},
        {"LogCountLongerThanFiveBytesWithBytesBehind", request("06 80 80 80 80 80 00 00 00"),
         "integer longer than 5 bytes for u32"},
        {"TimestampLongerThanTenBytes",
         concat({id_bytes(), hex("00 03 80 80 80 80 80 80 80 80 80 80 00")}),
         "longer than 10 bytes for u64"},
        {"TimestampTenthByteOverflows",
         concat({id_bytes(), hex("00 03 FF FF FF FF FF FF FF FF FF 02")}), "does not fit u64"},
        {"TextLongerThanTheBody", response("01 05 61"),
         "unexpected end of body while reading text"},
        {"TextLengthHuge", response("01 FF FF FF FF FF FF FF FF FF 01"),
         "unexpected end of body while reading text"},
        {"TextNotUtf8", response("01 02 C3 28"), "text is not valid UTF-8"},
        {"TextWithSurrogate", response("01 03 ED A0 80"), "text is not valid UTF-8"},
        {"TextOverlong", response("01 02 C0 AF"), "text is not valid UTF-8"},
        {"ListCountLargerThanTheBody", response("00 01 03 FF FF FF FF 0F 00 00 00 00"),
         "unexpected end of body"},
        {"StatusCutShort", response("00 01 00 03 00 00"), "unexpected end of body"},
        {"F64CutShort", response_of(concat({hex("00 01 00 03"), Bytes(11, 0), hex("01 00 00")})),
         "unexpected end of body while reading f64"},
        {"DnsFiltersByte2", request("0C 00 00 00 00 00 02"), "invalid bool byte 2"},
    };
}

class DecodeFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DecodeFault, NamesTheFault) {
    const auto& c = GetParam();
    auto decoded = decode<Envelope>(c.body);
    ASSERT_FALSE(decoded.has_value());
    // Only a part of the error text must match, so the decoder may add context such as the kind
    // being read.
    EXPECT_NE(decoded.error().find(c.fault), std::string::npos) << decoded.error();
}

INSTANTIATE_TEST_SUITE_P(Faults, DecodeFault, ::testing::ValuesIn(faults()),
                         [](const auto& info) { return info.param.name; });

// ---- Reservation bounds ----

TEST(DecodeBounds, HugeCountWithFewBytesLeftReservesNothing) {
    // The Logs count FF FF FF FF 0F is u32 max, with only five bytes behind it.
    const Bytes body = response("00 01 03 FF FF FF FF 0F 00 00 00 00");
    // Made after the body is built, so the body's own buffer is not among what it sees.
    testing::AllocationProbe probe;
    auto decoded = decode<Envelope>(body);
    EXPECT_FALSE(decoded.has_value());
    // Reserving for the claimed count would far exceed this bound.
    EXPECT_LT(probe.largest(), 1024u);
}

TEST(DecodeBounds, PlausibleCountReservesAtMostOneMebibyte) {
    // A dns list claiming a million servers with a million bytes behind it, of
    // which the first element is already bad.
    Bytes body = request("00 00 00 00 00 01 02 03 04 00 00 00 C0 84 3D");
    body.insert(body.end(), 1'000'000, 0x02);
    testing::AllocationProbe probe;
    auto decoded = decode<Envelope>(body);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_NE(decoded.error().find("invalid IP address index 2"), std::string::npos);
    // A mebibyte is allowed here, against 1024 bytes in the case where few bytes remain.
    EXPECT_LE(probe.largest(), 1024u * 1024u);
}

TEST(DecodeBounds, LogCountIsNotTakenOnTrust) {
    // Three hundred thousand lines claimed, a million bytes of empty ones
    // behind the count: a quarter of a million lines, then the body ends.
    Bytes body = response("00 01 03 E0 A7 12");
    body.pop_back(); // the timestamp byte: the lines run to the end
    // An empty line is four zero bytes: timestamp 0 and three empty texts. A million bytes
    // therefore hold 250,000 lines, and the next line fails at its timestamp.
    body.insert(body.end(), 1'000'000, 0x00);
    testing::AllocationProbe probe;
    auto decoded = decode<Envelope>(body);
    ASSERT_FALSE(decoded.has_value());
    // The exact text shows the failure comes from running out of body, not from a check against
    // the claimed count.
    EXPECT_EQ(decoded.error(), "unexpected end of body while reading u64");
    EXPECT_LT(probe.largest(), 1024u);
}

} // namespace
} // namespace zuvo::transport

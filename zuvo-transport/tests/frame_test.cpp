/*
 * Tests the framing layer. encode_frame appends a length-prefixed envelope to a byte vector.
 * decode_frame takes whole frames off a FrameBuffer: it returns an empty optional while bytes are
 * still missing, and a Protocol error for a bad length, version or body. Helpers build frames
 * either from envelopes or from raw payloads, so malformed frames can be written by hand. The last
 * test pins every error display text.
 */
#include "zuvo-transport/src/client/frame.hpp"
#include "zuvo-transport/tests/allocation_probe.hpp"
#include "zuvo-transport/tests/hex.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace zuvo::transport {
namespace {

using testing::concat;
using testing::encoded;
using testing::hex;

// A fixed 16-byte id, a GetStatus request and a timestamp. The worked-example test checks this
// envelope's exact frame.
const Envelope status_request{{0x6b, 0x1f, 0x3e, 0x07, 0x2a, 0x91, 0x4c, 0x55, 0x8e, 0x10, 0x77,
                               0x02, 0xd4, 0xc3, 0xb8, 0x19},
                              {Message::Request{{DaemonCommand::GetStatus{}}}},
                              1'797'336'000'000};

Bytes frame_of(const Envelope& envelope) {
    Bytes frame;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(encode_frame(envelope, frame).has_value());
    return frame;
}

// A frame around any payload, with the length field computed.
Bytes raw_frame(const Bytes& payload) {
    // The length is written little-endian before the payload. For example, a 300-byte payload
    // gives 2C 01 00 00.
    const auto n = static_cast<std::uint32_t>(payload.size());
    return concat({Bytes{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                         static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)},
                   payload});
}

FrameBuffer buffer_with(const Bytes& bytes) {
    FrameBuffer buffer;
    buffer.append(bytes);
    return buffer;
}

std::string error_text(const std::expected<std::optional<Envelope>, TransportError>& result) {
    // Gives the error's display text, or a marker string on success, for use in assertion
    // messages.
    return result.has_value() ? "no error" : result.error().display();
}

TEST(EncodeFrame, StatusRequestMatchesTheWorkedExample) {
    const Bytes frame = frame_of(status_request);
    // The frame is 8 header bytes plus a 25-byte envelope. The bytes after the header must equal
    // encode's output exactly.
    ASSERT_EQ(frame.size(), 8u + 25u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 8), hex("1D 00 00 00 03 00 00 00"));
    EXPECT_EQ(Bytes(frame.begin() + 8, frame.end()), encoded(status_request));
}

TEST(EncodeFrame, AppendsBehindWhatIsBuffered) {
    Bytes buffer = hex("AA");
    // encode_frame appends, so the 0xAA byte already in the buffer must stay in front.
    ASSERT_TRUE(encode_frame(status_request, buffer).has_value());
    EXPECT_EQ(buffer, concat({hex("AA"), frame_of(status_request)}));
}

TEST(EncodeFrame, TenThousandLogEntriesFitOneFrame) {
    ResponseData::Logs logs;
    // Ten thousand entries, each with about 940 bytes of text, come to roughly 9.4 MB. This must
    // still encode and round-trip as one frame.
    for (int i = 0; i < 10'000; ++i) {
        logs.entries.push_back(
            {1'797'336'000'000, "INFO", "zuvo_daemon::tunnel::wireguard", std::string(900, 'x')});
    }
    Envelope answer{status_request.id, {Message::Response{{DaemonResponse::Ok{{{logs}}}}}}, 1};
    Bytes frame;
    ASSERT_TRUE(encode_frame(answer, frame).has_value());
    auto buffer = buffer_with(frame);
    auto decoded = decode_frame(buffer);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().display();
    ASSERT_TRUE(decoded->has_value());
    EXPECT_EQ(**decoded, answer);
}

TEST(EncodeFrame, RefusesAFrameOverTheBound) {
    // An error text of MAX_FRAME_LENGTH bytes is already at the bound, so the rest of the envelope
    // pushes the frame over it.
    Envelope big{status_request.id,
                 {Message::Response{{DaemonResponse::Err{std::string(MAX_FRAME_LENGTH, 'x')}}}},
                 1};
    Bytes buffer = hex("AA");
    auto result = encode_frame(big, buffer);
    ASSERT_FALSE(result.has_value());
    // The reported size is the four version bytes plus the envelope, which is the payload that the
    // length field would have held.
    EXPECT_EQ(result.error().display(),
              fmt::format("Protocol error: Message too large: {} bytes", 4 + encoded(big).size()));
    // On failure nothing is appended; the buffer still holds only 0xAA.
    EXPECT_EQ(buffer, hex("AA"));
}

TEST(DecodeFrame, RoundTripsAFrame) {
    auto buffer = buffer_with(frame_of(status_request));
    auto decoded = decode_frame(buffer);
    ASSERT_TRUE(decoded.has_value()) << error_text(decoded);
    ASSERT_TRUE(decoded->has_value());
    EXPECT_EQ(**decoded, status_request);
    // Decoding removes the frame's bytes from the buffer.
    EXPECT_TRUE(buffer.empty());
}

TEST(DecodeFrame, NeedsMoreBytesUntilTheLastByteArrives) {
    const Bytes frame = frame_of(status_request);
    FrameBuffer buffer;
    // Feeds every byte but the last, one at a time. Each call must report that more bytes are
    // needed and must keep all the bytes buffered.
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
        buffer.append(std::span(frame).subspan(i, 1));
        auto decoded = decode_frame(buffer);
        ASSERT_TRUE(decoded.has_value()) << error_text(decoded);
        ASSERT_FALSE(decoded->has_value()) << "decoded after " << i + 1 << " bytes";
        EXPECT_EQ(buffer.size(), i + 1);
    }
    buffer.append(std::span(frame).last(1));
    auto decoded = decode_frame(buffer);
    ASSERT_TRUE(decoded.has_value() && decoded->has_value()) << error_text(decoded);
    EXPECT_EQ(**decoded, status_request);
}

TEST(DecodeFrame, ReservesRoomForTheWholeFrameOnce) {
    // A valid header claims a payload of 100,004 bytes, but only the first 10 bytes of the frame
    // are buffered.
    const Bytes frame = raw_frame(concat({hex("03 00 00 00"), Bytes(100'000, 0)}));
    auto buffer = buffer_with(Bytes(frame.begin(), frame.begin() + 10));
    ASSERT_TRUE(decode_frame(buffer).has_value());
    // Once the length is known, room for the whole frame must be reserved. The upper bound catches
    // a reservation far larger than the frame.
    EXPECT_GE(buffer.capacity(), frame.size());
    EXPECT_LT(buffer.capacity(), 2 * frame.size());
}

TEST(DecodeFrame, TwoFramesInOneBufferComeOutInOrder) {
    Envelope second = status_request;
    second.message = {Message::Response{{DaemonResponse::Err{"second"}}}};
    auto buffer = buffer_with(concat({frame_of(status_request), frame_of(second)}));
    auto first = decode_frame(buffer);
    ASSERT_TRUE(first.has_value() && first->has_value()) << error_text(first);
    EXPECT_EQ(**first, status_request);
    auto next = decode_frame(buffer);
    ASSERT_TRUE(next.has_value() && next->has_value()) << error_text(next);
    EXPECT_EQ(**next, second);
    EXPECT_TRUE(buffer.empty());
}

TEST(DecodeFrame, ExtraBytesInsideAFrameAreIgnoredAndConsumed) {
    // The length covers the version, a full envelope and three extra bytes, so all of them belong
    // to the frame.
    const Bytes payload = concat({hex("03 00 00 00"), encoded(status_request), hex("FF FF 07")});
    auto buffer = buffer_with(concat({raw_frame(payload), hex("01")}));
    auto decoded = decode_frame(buffer);
    ASSERT_TRUE(decoded.has_value() && decoded->has_value()) << error_text(decoded);
    EXPECT_EQ(**decoded, status_request);
    // Only the 01 byte outside the frame stays buffered.
    EXPECT_EQ(buffer.size(), 1u);
}

struct BadFrame {
    std::string name;
    Bytes bytes;
    std::string display;
    std::size_t left_over; // bytes still buffered after the error
};

void PrintTo(const BadFrame& c, std::ostream* os) {
    *os << c.name;
}

// LengthZero and LengthThree are too short to hold a version. Each is consumed with its header,
// leaving the trailing AA byte. A length over the bound fails before any body is awaited, so the
// header stays buffered: 4 bytes left, or 5 with the extra byte.
std::vector<BadFrame> bad_frames() {
    return {
        {"LengthZero", hex("00 00 00 00 AA"), "Protocol error: Invalid message format", 1},
        {"LengthThree", hex("03 00 00 00 03 00 00 AA"), "Protocol error: Invalid message format",
         1},
        {"VersionTwo", raw_frame(concat({hex("02 00 00 00"), encoded(status_request)})),
         "Protocol error: Version mismatch: expected 3, received 2", 0},
        {"VersionMax", raw_frame(hex("FF FF FF FF")),
         "Protocol error: Version mismatch: expected 3, received 4294967295", 0},
        {"EmptyBody", raw_frame(hex("03 00 00 00")),
         "Protocol error: Deserialization error: unexpected end of body while reading length", 0},
        {"BadCommand", raw_frame(concat({hex("03 00 00 00 10"), Bytes(16, 0), hex("00 0F 00")})),
         "Protocol error: Deserialization error: invalid DaemonCommand index 15", 0},
        {"LengthOverTheBound", hex("01 00 00 01"),
         "Protocol error: Message too large: 16777217 bytes", 4},
        {"LengthMax", hex("FF FF FF FF 00"), "Protocol error: Message too large: 4294967295 bytes",
         5},
    };
}

class DecodeBadFrame : public ::testing::TestWithParam<BadFrame> {};

TEST_P(DecodeBadFrame, FailsWithTheProtocolError) {
    const auto& c = GetParam();
    auto buffer = buffer_with(c.bytes);
    auto decoded = decode_frame(buffer);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().display(), c.display);
    // Every case here must be a Protocol error, never an Io one.
    EXPECT_TRUE(std::holds_alternative<TransportError::Protocol>(decoded.error().value));
    EXPECT_EQ(buffer.size(), c.left_over);
}

INSTANTIATE_TEST_SUITE_P(Frames, DecodeBadFrame, ::testing::ValuesIn(bad_frames()),
                         [](const auto& info) { return info.param.name; });

TEST(DecodeFrame, AHostileLengthReservesNothing) {
    auto buffer = buffer_with(hex("FF FF FF 7F"));
    // The probe starts only after the buffer is filled, so only allocations made by decode_frame
    // are counted.
    testing::AllocationProbe probe;
    // A length far over the bound must fail before anything is reserved. The largest allocation
    // stays small and the capacity keeps its initial value.
    EXPECT_FALSE(decode_frame(buffer).has_value());
    EXPECT_LT(probe.largest(), 1024u);
    EXPECT_EQ(buffer.capacity(), FrameBuffer::initial_capacity);
}

TEST(DecodeFrame, ALengthAtTheBoundIsAwaited) {
    // A length of exactly MAX_FRAME_LENGTH is allowed. The decoder waits for the body and reserves
    // room for it plus the four length bytes.
    const std::uint32_t n = MAX_FRAME_LENGTH;
    auto buffer =
        buffer_with(Bytes{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                          static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)});
    auto decoded = decode_frame(buffer);
    ASSERT_TRUE(decoded.has_value()) << error_text(decoded);
    EXPECT_FALSE(decoded->has_value());
    EXPECT_GE(buffer.capacity(), std::size_t{n} + 4);
}

TEST(Errors, DisplayTexts) {
    using P = ProtocolError;
    using T = TransportError;
    EXPECT_EQ(P{P::Serialization{"a"}}.display(), "Serialization error: a");
    EXPECT_EQ(P{P::Deserialization{"b"}}.display(), "Deserialization error: b");
    EXPECT_EQ(P{P::Io{"c"}}.display(), "I/O error: c");
    EXPECT_EQ((P{P::VersionMismatch{3, 2}}.display()), "Version mismatch: expected 3, received 2");
    // The largest 64-bit value is printed in full, so the size is not narrowed for display.
    EXPECT_EQ(P{P::MessageTooLarge{18446744073709551615u}}.display(),
              "Message too large: 18446744073709551615 bytes");
    EXPECT_EQ(P{P::InvalidMessageFormat{}}.display(), "Invalid message format");
    EXPECT_EQ(T{T::Io{"d"}}.display(), "I/O error: d");
    EXPECT_EQ(T{T::Protocol{"e"}}.display(), "Protocol error: e");
    EXPECT_EQ(T{T::ConnectionLost{}}.display(), "Connection lost");
    EXPECT_EQ(T{T::Timeout{}}.display(), "Timeout");
    EXPECT_EQ(T::from(P{P::VersionMismatch{3, 2}}),
              (T{T::Protocol{"Version mismatch: expected 3, received 2"}}));
    // Error code 2 is ENOENT on POSIX systems. Its message is shown with the os error number
    // appended.
    EXPECT_EQ(T::from(std::error_code(2, std::system_category())),
              (T{T::Io{"No such file or directory (os error 2)"}}));
}

} // namespace
} // namespace zuvo::transport

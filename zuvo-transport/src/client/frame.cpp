/*
 * Writes and reads length-prefixed frames that each carry one Envelope. encode_frame appends to a
 * growing byte container and fills in the two header words once the body's size is known.
 * decode_frame looks at the front of a FrameBuffer, asks it to reserve room while a frame is
 * incomplete, and consumes a complete frame whether or not it decodes. Codec faults reach the
 * caller wrapped as TransportError::Protocol through the local protocol helper.
 */
#include "zuvo-transport/src/client/frame.hpp"

namespace zuvo::transport {

namespace {

constexpr std::size_t length_field_size = 4;
constexpr std::size_t version_field_size = 4;

// Little-endian whatever the host order: 0x01020304 is written as 04 03 02 01. The caller supplies
// four writable bytes.
void put_u32_le(std::uint32_t value, std::uint8_t* out) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Reads the first four bytes as little-endian; each caller checks beforehand that four are there.
std::uint32_t get_u32_le(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(bytes[static_cast<std::size_t>(i)]) << (8 * i);
    }
    return value;
}

template <typename Error> TransportError protocol(Error error) {
    return TransportError::from(ProtocolError{std::move(error)});
}

} // namespace

std::expected<void, TransportError> encode_frame(const Envelope& envelope, Bytes& write_buffer) {
    // The envelope is encoded in place behind room for the length and version
    // words; the length is filled in once the body's size is known.
    const std::size_t start = write_buffer.size();
    write_buffer.resize(start + length_field_size + version_field_size);
    encode(envelope, write_buffer);
    // N counts everything after the length word, the version word included, so N is 4 plus the
    // encoded envelope's size.
    const std::uint64_t payload = write_buffer.size() - start - length_field_size;
    if (payload > MAX_FRAME_LENGTH) {
        // Drops the partly written frame, so the buffer is as it was before the call.
        write_buffer.resize(start);
        return std::unexpected(protocol(ProtocolError::MessageTooLarge{payload}));
    }
    put_u32_le(static_cast<std::uint32_t>(payload), write_buffer.data() + start);
    put_u32_le(PROTOCOL_VERSION, write_buffer.data() + start + length_field_size);
    return {};
}

std::expected<std::optional<Envelope>, TransportError> decode_frame(FrameBuffer& read_buffer) {
    const auto buffered = read_buffer.data();
    if (buffered.size() < length_field_size) {
        return std::nullopt;
    }
    const std::uint32_t length = get_u32_le(buffered);
    // Checked before any room is made, so a hostile length costs nothing.
    if (length > MAX_FRAME_LENGTH) {
        // Nothing is consumed on this path, so the oversized length word stays at the front of the
        // buffer.
        return std::unexpected(protocol(ProtocolError::MessageTooLarge{length}));
    }
    const std::size_t frame_size = length_field_size + length;
    if (buffered.size() < frame_size) {
        read_buffer.reserve(frame_size);
        return std::nullopt;
    }

    const auto payload = buffered.subspan(length_field_size, length);
    auto consume_frame = [&] { read_buffer.consume(frame_size); };
    // A frame too short to hold the version word, e.g. N = 2, is dropped whole, its two bytes with
    // it.
    if (length < version_field_size) {
        consume_frame();
        return std::unexpected(protocol(ProtocolError::InvalidMessageFormat{}));
    }
    const std::uint32_t version = get_u32_le(payload);
    if (version != PROTOCOL_VERSION) {
        consume_frame();
        return std::unexpected(protocol(ProtocolError::VersionMismatch{PROTOCOL_VERSION, version}));
    }
    // Decoded before the frame is consumed, while payload still views the buffered bytes.
    auto envelope = decode<Envelope>(payload.subspan(version_field_size));
    consume_frame();
    if (!envelope) {
        return std::unexpected(protocol(ProtocolError::Deserialization{envelope.error()}));
    }
    return std::move(*envelope);
}

} // namespace zuvo::transport

#pragma once

// A frame: u32 little-endian length N, then N bytes: the u32 little-endian
// protocol version and one encoded Envelope.

#include "zuvo-transport/src/client/errors.hpp"
#include "zuvo-transport/src/client/frame_buffer.hpp"
#include "zuvo-transport/src/client/message_codec.hpp"
#include "zuvo-transport/src/client/messages.hpp"

#include <cstdint>
#include <expected>
#include <optional>

namespace zuvo::transport {

inline constexpr std::uint32_t PROTOCOL_VERSION = 3;

// The largest N accepted in either direction. A log answer of 10,000 entries
// with lines of a kilobyte fits; a hostile length field cannot make the reader
// reserve more than this.
inline constexpr std::uint32_t MAX_FRAME_LENGTH = 16 * 1024 * 1024;

// Appends one frame holding `envelope` to `write_buffer`. Fails with
// `ProtocolError::MessageTooLarge` (as `TransportError::Protocol`) when the
// frame would exceed MAX_FRAME_LENGTH.
std::expected<void, TransportError> encode_frame(const Envelope& envelope, Bytes& write_buffer);

// Takes one frame from the front of `read_buffer`. Gives the Envelope, nothing
// when more bytes are needed (room for the whole frame is then reserved), or
// the codec's error as `TransportError::Protocol`. A faulty frame whose bytes
// are all buffered is consumed with the error.
std::expected<std::optional<Envelope>, TransportError> decode_frame(FrameBuffer& read_buffer);

} // namespace zuvo::transport

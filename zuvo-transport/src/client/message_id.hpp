#pragma once

#include "zuvo-transport/src/client/messages.hpp"

#include <expected>
#include <string>

namespace zuvo::transport {

// The identifier of a new envelope: a random version-4 UUID (16 bytes from the
// system's random source with the version and RFC 4122 variant bits set). The
// bytes are drawn a few thousand at a time for each thread, so that a request
// pays a copy instead of a call into the random generator. Fails only when
// the random source cannot deliver.
std::expected<MessageId, std::string> new_message_id();

} // namespace zuvo::transport

/*
 * Gives each thread a 4096-byte block of random bytes from OpenSSL's RAND_bytes and cuts a
 * version-4 UUID from the next 16 unread bytes, refilling the block when fewer than 16 remain, so
 * one refill serves 256 identifiers.
 */
#include "zuvo-transport/src/client/message_id.hpp"

#include <algorithm>
#include <array>
#include <openssl/rand.h>

namespace zuvo::transport {

std::expected<MessageId, std::string> new_message_id() {
    struct Stock {
        std::array<std::uint8_t, 4096> bytes;
        // Starts as if fully used, so the first call on each thread fills the block.
        std::size_t used = bytes.size();
    };
    thread_local Stock stock;
    MessageId id;
    if (stock.used + id.size() > stock.bytes.size()) {
        if (RAND_bytes(stock.bytes.data(), static_cast<int>(stock.bytes.size())) != 1) {
            return std::unexpected(std::string("Random source unavailable"));
        }
        stock.used = 0;
    }
    const auto* next = stock.bytes.data() + stock.used;
    std::copy(next, next + id.size(), id.begin());
    stock.used += id.size();
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x40); // version 4
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80); // variant 10xx
    return id;
}

} // namespace zuvo::transport

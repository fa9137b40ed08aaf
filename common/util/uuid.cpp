/*
 * Draws 16 random bytes from OpenSSL and overwrites the version and variant bits to form a
 * version-4 UUID.
 */
#include "common/util/uuid.hpp"

#include <openssl/rand.h>

namespace zuvo {

std::expected<Uuid, std::string> uuid_v4() {
    Uuid id{};
    // RAND_bytes returns 1 only on success; any other result is reported as an error instead of a
    // UUID.
    if (RAND_bytes(id.data(), static_cast<int>(id.size())) != 1) {
        return std::unexpected(std::string("Random source unavailable"));
    }
    // Keeps the low nibble and sets the high one to 4, so 0xFF becomes 0x4F.
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x40); // version 4
    // Keeps the low six bits and sets the top two to binary 10, so 0x00 becomes 0x80 and 0xFF
    // becomes 0xBF.
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80); // variant 10xx
    return id;
}

} // namespace zuvo

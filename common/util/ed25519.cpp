#include "common/util/ed25519.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <openssl/evp.h>

namespace zuvo {
namespace {

using Bytes32 = std::array<std::uint8_t, 32>;

constexpr std::size_t key_size = 32;
constexpr std::size_t signature_size = 64;

// The group order L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr Bytes32 group_order = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                 0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// The y coordinates (sign bit clear) of the eight points of small order: the identity,
// the point of order 2, and those of order 4 and 8. Both signs of x are meant.
constexpr std::array<Bytes32, 5> small_order_y = {{
    {0x01},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0x00},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4,
     0x89, 0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6,
     0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b,
     0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39,
     0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
}};

// Whether the little-endian number is below the group order.
bool below_group_order(std::span<const std::uint8_t> scalar) {
    for (std::size_t i = group_order.size(); i-- > 0;) {
        if (scalar[i] != group_order[i]) {
            return scalar[i] < group_order[i];
        }
    }
    return false;
}

// A point encoding whose y (the sign bit aside) is below 2^255 - 19 and that names no point
// of small order.
bool canonical_and_large_order(std::span<const std::uint8_t> point) {
    Bytes32 y{};
    std::ranges::copy(point, y.begin());
    y[31] &= 0x7f;
    const bool at_least_p =
        y[31] == 0x7f && y[0] >= 0xed &&
        std::all_of(y.begin() + 1, y.begin() + 31, [](std::uint8_t byte) { return byte == 0xff; });
    return !at_least_p && std::ranges::find(small_order_y, y) == small_order_y.end();
}

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

bool ed25519_verify(std::span<const std::uint8_t> public_key,
                    std::span<const std::uint8_t> signature,
                    std::span<const std::uint8_t> message) {
    if (public_key.size() != key_size || signature.size() != signature_size) {
        return false;
    }
    if (!below_group_order(signature.subspan(32)) ||
        !canonical_and_large_order(signature.first(32)) || !canonical_and_large_order(public_key)) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}

} // namespace zuvo

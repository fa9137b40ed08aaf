/*
 * Checks the SHA-256 functions against fixed digest vectors, both in one call and fed in growing
 * pieces through the incremental Sha256 hasher. It also checks that finish resets the hasher, and
 * that constant_time_equal compares both content and length.
 */
#include "common/util/sha256.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct DigestCase {
    std::string message;
    const char* hex;
};

// Prints only the message length, so the million-byte case is never written out when gtest names
// or reports a parameter.
void PrintTo(const DigestCase& c, std::ostream* out) {
    *out << c.message.size() << " bytes";
}

class Sha256Vectors : public testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Vectors, WholeInput) {
    EXPECT_EQ(zuvo::sha256_hex(GetParam().message), GetParam().hex);
}

TEST_P(Sha256Vectors, FedInUnevenPieces) {
    const std::string_view message = GetParam().message;
    zuvo::Sha256 hasher;
    std::size_t offset = 0;
    // Piece lengths run 1, 4, 13, 40, 121 and so on, so pieces start and end at varied offsets
    // relative to the 64-byte blocks. substr shortens the last piece, and an empty message makes
    // no update call at all.
    for (std::size_t piece = 1; offset < message.size(); piece = piece * 3 + 1) {
        const auto part = message.substr(offset, piece);
        hasher.update(std::span(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()));
        offset += part.size();
    }
    EXPECT_EQ(zuvo::to_hex(hasher.finish()), GetParam().hex);
}

INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha256Vectors,
    testing::Values(
        DigestCase{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{std::string(1'000'000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}));

// After finish the hasher starts from empty. Hashing "abc" again repeats the first digest, and
// finish with no new input gives the empty message's digest.
TEST(Sha256, FinishStartsOver) {
    zuvo::Sha256 hasher;
    hasher.update("abc");
    const auto first = hasher.finish();
    hasher.update("abc");
    EXPECT_EQ(hasher.finish(), first);
    EXPECT_EQ(zuvo::to_hex(hasher.finish()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256, BytesAndTextGiveTheSameDigest) {
    const std::vector<std::uint8_t> bytes{'a', 'b', 'c'};
    EXPECT_EQ(zuvo::sha256(bytes), zuvo::sha256("abc"));
    EXPECT_EQ(zuvo::sha256_hex(bytes), zuvo::sha256_hex("abc"));
}

TEST(ConstantTimeEqual, ComparesContentAndLength) {
    const auto digest = zuvo::sha256("abc");
    auto other = digest;
    EXPECT_TRUE(zuvo::constant_time_equal(digest, other));
    other[31] ^= 1;
    EXPECT_FALSE(zuvo::constant_time_equal(digest, other));
    // A 31-byte prefix of the same digest is unequal, so a length mismatch alone gives false.
    EXPECT_FALSE(zuvo::constant_time_equal(std::span(digest), std::span(digest).first(31)));

    const auto hex = zuvo::sha256_hex("abc");
    EXPECT_TRUE(zuvo::constant_time_equal(hex, zuvo::sha256_hex("abc")));
    EXPECT_FALSE(zuvo::constant_time_equal(hex, zuvo::sha256_hex("abd")));
    // An uppercase prefix of the digest's hex is unequal, and two empty views compare equal.
    EXPECT_FALSE(zuvo::constant_time_equal(std::string_view(hex), "BA7816BF"));
    EXPECT_TRUE(zuvo::constant_time_equal(std::string_view(), std::string_view()));
}

} // namespace

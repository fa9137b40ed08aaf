/*
 * Table-driven tests check that zuvo::ed25519_verify accepts the first RFC 8032 vector and rejects
 * everything else in the table: another message, a scalar that is not reduced, an R of small
 * order, keys of small order or not reduced, and a key or signature one byte short. Each case
 * holds its key and signature as hex, a message and the expected answer. The test turns the hex
 * into bytes with from_hex, passes the message's bytes as they are, and compares the result.
 * PrintTo and the naming lambda let a failure show the case's name instead of its bytes.
 */
#include "common/util/ed25519.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The key and signature of RFC 8032's first test vector (an empty message).
constexpr const char* rfc_key = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
constexpr const char* rfc_signature =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
    "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b";
// R the identity, S zero: a forgery that verifies under a key of small order.
constexpr const char* identity_forgery =
    "0100000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000";

// Reads two hex digits at a time with base-16 stoul, so "d75a" gives {0xd7, 0x5a}. The loop needs
// a full pair, so a trailing odd digit is dropped. The 62-digit key of key_of_31_bytes becomes 31
// bytes, and the 126-digit signature becomes 63 bytes, which are the short inputs those cases
// need.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// One row of the table. The name becomes the gtest case name, so it may hold only letters, digits
// and underscores. The key and signature point at string literals that live for the whole run.
struct SignatureCase {
    const char* name;
    const char* key;
    const char* signature;
    std::string message;
    bool verifies;
};

// gtest finds this overload by argument-dependent lookup and prints only the name when a case
// fails, not the raw struct.
void PrintTo(const SignatureCase& c, std::ostream* out) {
    *out << c.name;
}

class Ed25519Signatures : public testing::TestWithParam<SignatureCase> {};

TEST_P(Ed25519Signatures, VerifyOnlyWhenSoundAndCanonical) {
    const auto& c = GetParam();
    // Views the message's chars as bytes without a copy. The span stays valid because GetParam's
    // case outlives the call.
    const auto message =
        std::span(reinterpret_cast<const std::uint8_t*>(c.message.data()), c.message.size());
    EXPECT_EQ(zuvo::ed25519_verify(from_hex(c.key), from_hex(c.signature), message), c.verifies);
}

// The last argument gives each instance its case's name, so the output reads
// Table/Ed25519Signatures.VerifyOnlyWhenSoundAndCanonical/key_of_order_8.
INSTANTIATE_TEST_SUITE_P(
    Table, Ed25519Signatures,
    testing::Values(
        SignatureCase{"rfc_vector", rfc_key, rfc_signature, "", true},
        SignatureCase{"rfc_vector_other_message", rfc_key, rfc_signature, "x", false},
        // S + L: the same signature with a scalar that is not reduced.
        SignatureCase{"scalar_not_below_the_order", rfc_key,
                      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                      "4c8c7872aa064e049dbb3013fbf29380d25bf5f0595bbe24655141438e7a101b",
                      "", false},
        // Made with the key's secret: S = k * a, so R is the identity.
        SignatureCase{"r_of_small_order_under_a_sound_key", rfc_key,
                      "0100000000000000000000000000000000000000000000000000000000000000"
                      "3405fba1efe51c5d21a0acef87e84410097dbbd4bd44eb2722764164ec4d480f",
                      "zuvo", false},
        SignatureCase{"key_the_identity",
                      "0100000000000000000000000000000000000000000000000000000000000000",
                      identity_forgery, "any message at all", false},
        SignatureCase{"key_the_identity_with_a_sign_bit",
                      "0100000000000000000000000000000000000000000000000000000000000080",
                      identity_forgery, "any message at all", false},
        SignatureCase{"key_the_identity_not_reduced_mod_p",
                      "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
                      identity_forgery, "any message at all", false},
        // For this message the hash is even, so it vanishes on the point of order 2.
        SignatureCase{"key_of_order_2",
                      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
                      identity_forgery, "zuvo2", false},
        SignatureCase{"key_of_order_8",
                      "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
                      "0000000000000000000000000000000000000000000000000000000000000080"
                      "0000000000000000000000000000000000000000000000000000000000000000",
                      "zuvo1", false},
        SignatureCase{"key_of_31_bytes",
                      "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f70751",
                      rfc_signature, "", false},
        SignatureCase{"signature_of_63_bytes", rfc_key,
                      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                      "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a10",
                      "", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

/*
 * Tests base64_encode and base64_decode. The cases cover the RFC 4648 vectors in both directions
 * and the exact error texts for bad symbols, misplaced padding, bad lengths, missing padding and
 * set spare bits. They also round-trip every length up to 300, search random text to show that
 * only canonical text decodes, and decode a 44-symbol key to 32 bytes. The fault cases compare
 * error strings exactly, so any change to the decoder's wording fails them.
 */
#include "common/util/base64.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>

namespace {

// Each char is copied as a byte, so results compare as std::vector<std::uint8_t>.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

struct Rfc4648Case {
    const char* plain;
    const char* encoded;
};

// gtest finds PrintTo by argument-dependent lookup and uses it to name a failing case by its
// encoded text.
void PrintTo(const Rfc4648Case& c, std::ostream* out) {
    *out << '"' << c.encoded << '"';
}

class Base64Rfc4648 : public testing::TestWithParam<Rfc4648Case> {};

TEST_P(Base64Rfc4648, EncodesAndDecodes) {
    const auto& c = GetParam();
    EXPECT_EQ(zuvo::base64_encode(bytes_of(c.plain)), c.encoded);
    const auto decoded = zuvo::base64_decode(c.encoded);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(*decoded, bytes_of(c.plain));
}

INSTANTIATE_TEST_SUITE_P(Vectors, Base64Rfc4648,
                         testing::Values(Rfc4648Case{"", ""}, Rfc4648Case{"f", "Zg=="},
                                         Rfc4648Case{"fo", "Zm8="}, Rfc4648Case{"foo", "Zm9v"},
                                         Rfc4648Case{"foob", "Zm9vYg=="},
                                         Rfc4648Case{"fooba", "Zm9vYmE="},
                                         Rfc4648Case{"foobar", "Zm9vYmFy"}));

struct FaultCase {
    std::string input;
    const char* error;
};

// Printing through PrintToString keeps inputs that hold a NUL or a newline readable.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.input);
}

class Base64Faults : public testing::TestWithParam<FaultCase> {};

TEST_P(Base64Faults, AreReportedWithTheDecodersText) {
    const auto result = zuvo::base64_decode(GetParam().input);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), GetParam().error);
}

// The symbol is the byte value and the offset its position, e.g. '!' is 33 at offset 1 in "Z!9v".
// The NUL case is built with an explicit length so the NUL stays in the input.
INSTANTIATE_TEST_SUITE_P(Symbols, Base64Faults,
                         testing::Values(FaultCase{"Z!9v", "Invalid symbol 33, offset 1."},
                                         FaultCase{" Zg==", "Invalid symbol 32, offset 0."},
                                         FaultCase{"Zm9vYmFy Zg==", "Invalid symbol 32, offset 8."},
                                         FaultCase{"-_==", "Invalid symbol 45, offset 0."},
                                         FaultCase{"\xc3\xa4Q=", "Invalid symbol 195, offset 0."},
                                         FaultCase{std::string("Zm\0v", 4),
                                                   "Invalid symbol 0, offset 2."},
                                         FaultCase{"Zm9vY\n", "Invalid symbol 10, offset 5."}));

// A stray last byte of a 4n+1 input is found before faults that come earlier.
INSTANTIATE_TEST_SUITE_P(TrailingByte, Base64Faults,
                         testing::Values(FaultCase{"Zm9v\n", "Invalid symbol 10, offset 4."},
                                         FaultCase{"Z!9v\n", "Invalid symbol 10, offset 4."},
                                         FaultCase{"Zm9vYg==\n", "Invalid symbol 10, offset 8."}));

// A misplaced "=" is an invalid symbol; its offset is that of the first "=".
INSTANTIATE_TEST_SUITE_P(MisplacedPadding, Base64Faults,
                         testing::Values(FaultCase{"====", "Invalid symbol 61, offset 0."},
                                         FaultCase{"Z===", "Invalid symbol 61, offset 1."},
                                         FaultCase{"Zg=A", "Invalid symbol 61, offset 2."},
                                         FaultCase{"Zm==Zm==", "Invalid symbol 61, offset 2."},
                                         FaultCase{"Zg===", "Invalid symbol 61, offset 2."},
                                         FaultCase{"Zm9vY=", "Invalid symbol 61, offset 5."},
                                         FaultCase{"Zm9vYmE=Zg", "Invalid symbol 61, offset 7."}));

// A length of 4n+1 cannot come from any encoding, since one leftover symbol carries only 6 bits.
INSTANTIATE_TEST_SUITE_P(Length, Base64Faults,
                         testing::Values(FaultCase{"Z", "Invalid input length: 1"},
                                         FaultCase{"Zm9vY", "Invalid input length: 5"},
                                         FaultCase{"Zm9vYmFyZ", "Invalid input length: 9"}));

// These are other lengths that are not a multiple of 4; "Zg=" shows that partial padding fails the
// same way.
INSTANTIATE_TEST_SUITE_P(Padding, Base64Faults,
                         testing::Values(FaultCase{"Zg", "Invalid padding"},
                                         FaultCase{"Zg=", "Invalid padding"},
                                         FaultCase{"Zm8", "Invalid padding"},
                                         FaultCase{"Zm9vYg", "Invalid padding"},
                                         FaultCase{"Zm9vYmE", "Invalid padding"}));

// Spare bits set: checked after the padding, so "Zh" without padding is a padding fault.
INSTANTIATE_TEST_SUITE_P(LastSymbol, Base64Faults,
                         testing::Values(FaultCase{"Zh==", "Invalid last symbol 104, offset 1."},
                                         FaultCase{"Zm9=", "Invalid last symbol 57, offset 2."},
                                         FaultCase{"Zm9vYmF=", "Invalid last symbol 70, offset 6."},
                                         FaultCase{"Zh", "Invalid padding"}));

TEST(Base64, RoundTripsEveryLengthAndByteValue) {
    std::vector<std::uint8_t> data;
    for (int length = 0; length <= 300; ++length) {
        const auto encoded = zuvo::base64_encode(data);
        // Four symbols per started group of three bytes, e.g. 4 bytes give (4+2)/3*4 = 8.
        EXPECT_EQ(encoded.size(), (data.size() + 2) / 3 * 4);
        const auto decoded = zuvo::base64_decode(encoded);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        ASSERT_EQ(*decoded, data) << "length " << length;
        // Because 167 is odd, 256 consecutive lengths give 256 different byte values, so every
        // byte value appears.
        data.push_back(static_cast<std::uint8_t>(length * 167 + 13));
    }
}

// Strictness makes decoding one-to-one: whatever decodes is the canonical encoding
// of its result, so no second spelling of the same bytes is ever accepted.
TEST(Base64, AcceptsOnlyCanonicalText) {
    // A small alphabet with '=' and a newline makes decodable texts common among random ones.
    constexpr std::string_view symbols = "AQgw/+9z=\n";
    // A fixed seed gives the same texts on every run.
    std::mt19937 random(20261215);
    for (int round = 0; round < 200'000; ++round) {
        // Lengths from 0 to 12 cover up to three full groups plus every remainder.
        std::string text(random() % 13, ' ');
        for (auto& c : text) {
            c = symbols[random() % symbols.size()];
        }
        if (const auto decoded = zuvo::base64_decode(text)) {
            // Re-encoding must give the text back exactly, so a second spelling such as "Zh==" for
            // the bytes of "Zg==" would fail here.
            ASSERT_EQ(zuvo::base64_encode(*decoded), text);
        }
    }
}

TEST(Base64, DecodesAnEd25519KeyOf44Symbols) {
    // Ten full groups give 30 bytes, and the last group, padded with one '=', gives 2 more: 32 in
    // all.
    const auto key = zuvo::base64_decode("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
    ASSERT_TRUE(key.has_value()) << key.error();
    EXPECT_EQ(key->size(), 32u);
}

} // namespace

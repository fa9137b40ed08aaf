/*
 * Tests cover zuvo::append_form_urlencoded, which escapes one string, and zuvo::form_urlencoded,
 * which joins name/value pairs. The cases fix the escaping rules. Letters, digits and *-._ pass
 * through, a space becomes '+', and every other byte, including '~', '+', NUL and each byte of a
 * UTF-8 sequence, becomes '%' and two uppercase hex digits. Pairs are written as name=value joined
 * by '&', in order, and empty names and values are kept.
 */
#include "common/util/form_urlencoded.hpp"

#include <array>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct EscapeCase {
    std::string text;
    const char* encoded;
};

// Prints the encoded form, because the raw text can hold NUL and control bytes that would garble
// the test name.
void PrintTo(const EscapeCase& c, std::ostream* out) {
    *out << c.encoded;
}

class FormByteSerializer : public testing::TestWithParam<EscapeCase> {};

TEST_P(FormByteSerializer, Escapes) {
    // append_form_urlencoded appends to its first argument, so out starts empty to make the
    // comparison exact.
    std::string out;
    zuvo::append_form_urlencoded(out, GetParam().text);
    EXPECT_EQ(out, GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(Bytes, FormByteSerializer,
                         testing::Values(EscapeCase{"", ""}, EscapeCase{"AZaz09*-._", "AZaz09*-._"},
                                         EscapeCase{"1.4.2 beta", "1.4.2+beta"},
                                         EscapeCase{"1.4.2+build", "1.4.2%2Bbuild"},
                                         EscapeCase{"~!'()", "%7E%21%27%28%29"},
                                         EscapeCase{"a&b=c/d?e#f%", "a%26b%3Dc%2Fd%3Fe%23f%25"},
                                         EscapeCase{"\xc3\xa4\xe2\x82\xac", "%C3%A4%E2%82%AC"},
                                         EscapeCase{std::string("\0\t\n\x7f\xff", 5),
                                                    "%00%09%0A%7F%FF"}));

TEST(FormUrlencoded, WritesTheCheckQuery) {
    const std::array<zuvo::FormPair, 5> pairs{{{"jsVersion", "1.4.2"},
                                               {"binaryVersion", "0.9.0"},
                                               {"currentBundleHash", ""},
                                               {"runtimeVersion", "8"},
                                               {"os", "windows"}}};
    EXPECT_EQ(zuvo::form_urlencoded(pairs),
              "jsVersion=1.4.2&binaryVersion=0.9.0&currentBundleHash=&runtimeVersion=8&os=windows");
}

TEST(FormUrlencoded, EscapesNamesAndKeepsEmptyPairs) {
    // Three pairs give three fields: "" and "" give "=", "a b" gives "a+b", and "c+d" gives
    // "c%2Bd". That makes "=&a+b=c%2Bd&=".
    const std::array<zuvo::FormPair, 3> pairs{{{"", ""}, {"a b", "c+d"}, {"", ""}}};
    EXPECT_EQ(zuvo::form_urlencoded(pairs), "=&a+b=c%2Bd&=");
    // An empty list yields an empty string, not a lone '=' or '&'.
    EXPECT_EQ(zuvo::form_urlencoded({}), "");
}

} // namespace

// Writers: escaping, number forms, compact and pretty layouts; value descriptions in messages.

#include "common/json/error.hpp"
#include "common/json/reader.hpp"
#include "common/json/writer.hpp"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {
using namespace zuvo::json;

TEST(Writer, EscapesOnlyQuoteBackslashAndControls) {
    EXPECT_EQ(quote("a\"b\\c\b\f\n\r\t\x01\x1f\x7f\xC3\xA9/\xF0\x9F\x98\x80"),
              "\"a\\\"b\\\\c\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xC3\xA9/\xF0\x9F\x98\x80\"");
    // The explicit length keeps the zero byte, which the plain char-pointer constructor would stop
    // at.
    EXPECT_EQ(quote(std::string("\0", 1)), "\"\\u0000\"");
    EXPECT_EQ(quote("\x1b"), "\"\\u001b\"");
}

struct DoubleCase {
    double value;
    std::string text;
};

class DoubleText : public ::testing::TestWithParam<DoubleCase> {};

// Non-finite values have no JSON form and are written as null, so the read-back check runs only
// for finite ones. Each finite text must parse back to the same double.
TEST_P(DoubleText, IsShortestAndReadsBack) {
    EXPECT_EQ(to_json(Value(GetParam().value)), GetParam().text);
    if (std::isfinite(GetParam().value)) {
        EXPECT_EQ(std::strtod(GetParam().text.c_str(), nullptr), GetParam().value);
    }
}

// Whole values keep a trailing ".0". An exponent is used from 1e16 upward and from 1e-6 downward
// in magnitude, so 1e15 is written out in full and 1e-5 becomes 0.00001.
INSTANTIATE_TEST_SUITE_P(
    Table, DoubleText,
    ::testing::Values(DoubleCase{1.0, "1.0"}, DoubleCase{0.1, "0.1"}, DoubleCase{-0.0, "-0.0"},
                      DoubleCase{0.0, "0.0"}, DoubleCase{1e-7, "1e-7"}, DoubleCase{1e-6, "1e-6"},
                      DoubleCase{1e-5, "0.00001"}, DoubleCase{0.000123, "0.000123"},
                      DoubleCase{1e21, "1e21"}, DoubleCase{1e16, "1e16"},
                      DoubleCase{1e15, "1000000000000000.0"}, DoubleCase{1.5e300, "1.5e300"},
                      DoubleCase{123456.789, "123456.789"}, DoubleCase{-2.5, "-2.5"},
                      DoubleCase{1.2345e-20, "1.2345e-20"}, DoubleCase{5e-324, "5e-324"},
                      DoubleCase{1.7976931348623157e308, "1.7976931348623157e308"},
                      DoubleCase{12345678901234567890.0, "1.2345678901234567e19"},
                      DoubleCase{std::numeric_limits<double>::infinity(), "null"},
                      DoubleCase{-std::numeric_limits<double>::infinity(), "null"},
                      DoubleCase{std::numeric_limits<double>::quiet_NaN(), "null"}));

// Objects built by hand keep their insertion order in the output, with no spaces after colons or
// commas.
TEST(Writer, CompactObjectsKeepTheirOrder) {
    Object o;
    o.push_back({"phase", "upload"});
    o.push_back({"upload_mbps", 42});
    o.push_back({"provider", "a\"b"});
    o.push_back({"n", -3});
    o.push_back({"list", Array{true, nullptr, 1.5, Object{}}});
    EXPECT_EQ(to_json(Value(std::move(o))),
              R"({"phase":"upload","upload_mbps":42,"provider":"a\"b","n":-3,)"
              R"("list":[true,null,1.5,{}]})");
}

// An empty optional is written as null. Pretty output indents two spaces per level and puts ": "
// after keys. Empty lists and objects stay [] and {}, and the text ends at the closing brace with
// no line feed.
TEST(Writer, PrettyFormIndentsTwoSpacesWithoutFinalLineFeed) {
    const std::optional<std::string> none;
    Object state;
    for (const char* key : {"activeBundleHash", "pendingBundleHash", "activeVersion",
                            "pendingVersion", "runtimeVersion", "binaryVersion"}) {
        state.push_back({key, none});
    }
    EXPECT_EQ(to_json_pretty(Value(state)), "{\n"
                                            "  \"activeBundleHash\": null,\n"
                                            "  \"pendingBundleHash\": null,\n"
                                            "  \"activeVersion\": null,\n"
                                            "  \"pendingVersion\": null,\n"
                                            "  \"runtimeVersion\": null,\n"
                                            "  \"binaryVersion\": null\n"
                                            "}");
    const Value nested(Object{{"a", Array{1, Object{{"b", Array{}}}}}, {"c", Object{}}});
    EXPECT_EQ(to_json_pretty(nested), "{\n"
                                      "  \"a\": [\n"
                                      "    1,\n"
                                      "    {\n"
                                      "      \"b\": []\n"
                                      "    }\n"
                                      "  ],\n"
                                      "  \"c\": {}\n"
                                      "}");
}

// Quotes, tabs, line feeds and other control bytes written by the pretty writer parse back to the
// same string.
TEST(Writer, WrittenTextReadsBackUnchanged) {
    const std::string version = "1.0 \"rc\"\nline\t\x01\xC3\xA9";
    const Value v(Object{{"v", version}, {"n", nullptr}});
    auto back = parse_value(to_json_pretty(v));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->find("v"), Value(version));
}

// A found value and the phrase messages use for it, as in "invalid type: <phrase>, expected ...".
struct DisplayCase {
    Unexpected found;
    std::string text;
};

class ValueDescription : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(ValueDescription, ReadsAsTheMessagesNameIt) {
    EXPECT_EQ(GetParam().found.display(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValueDescription,
    ::testing::Values(
        DisplayCase{Unexpected::null(), "null"},
        DisplayCase{Unexpected::of(true), "boolean `true`"},
        DisplayCase{Unexpected::of(std::uint64_t{5}), "integer `5`"},
        DisplayCase{Unexpected::of(std::int64_t{-5}), "integer `-5`"},
        DisplayCase{Unexpected::of(3.0), "floating point `3.0`"},
        DisplayCase{Unexpected::of(0.1), "floating point `0.1`"},
        DisplayCase{Unexpected::of(-0.0), "floating point `-0.0`"},
        DisplayCase{Unexpected::of(1e-7), "floating point `0.0000001`"},
        DisplayCase{Unexpected::of(1e100), "floating point `1" + std::string(100, '0') + ".0`"},
        DisplayCase{Unexpected::of(1.5e20), "floating point `150000000000000000000.0`"},
        DisplayCase{Unexpected::of(std::string_view("text")), "string \"text\""},
        DisplayCase{Unexpected::of(
                        std::string_view("a\"b\\c\nd\te\r\x1b\x7f'\xC3\xA9\xCC\x81\xC2\xA0\0", 20)),
                    "string \"a\\\"b\\\\c\\nd\\te\\r\\u{1b}\\u{7f}'\xC3\xA9\\u{301}\\u{a0}\\0\""},
        DisplayCase{
            Unexpected::of(std::string_view("\xE4\xB8\xAD\xF0\x9F\x98\x80\xE2\x80\x8B\xEE\x80\x80"
                                            "\xCD\xB8\xEF\xB8\x8F\xE2\x80\xA8")),
            "string \"\xE4\xB8\xAD\xF0\x9F\x98\x80\\u{200b}\\u{e000}\\u{378}\\u{fe0f}"
            "\\u{2028}\""},
        DisplayCase{Unexpected::sequence(), "sequence"}, DisplayCase{Unexpected::map(), "map"}));

} // namespace

// Syntax faults and their positions, read as any value and as a dropped member value.

#include "common/json/reader.hpp"
#include "common/json/tests/test_records.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {
using namespace zuvo::json;

struct Case {
    std::string input;
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.input);
}

class AnyValueFault : public ::testing::TestWithParam<Case> {};

// ASSERT_FALSE stops the test on an unexpected success, so error() is only reached when the read
// really failed; text() is the message followed by its "at line L column C" position.
TEST_P(AnyValueFault, ReportsMessageAndPosition) {
    auto v = parse_value(GetParam().input);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().text(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnyValueFault,
    ::testing::Values(
        Case{"", "EOF while parsing a value at line 1 column 0"},
        Case{"   ", "EOF while parsing a value at line 1 column 3"},
        Case{"nul", "EOF while parsing a value at line 1 column 3"},
        Case{"nulx", "expected ident at line 1 column 4"},
        Case{"tx", "expected ident at line 1 column 2"},
        Case{"falsy", "expected ident at line 1 column 5"},
        Case{"x", "expected value at line 1 column 1"},
        Case{".5", "expected value at line 1 column 1"},
        Case{"+1", "expected value at line 1 column 1"},
        Case{"NaN", "expected value at line 1 column 1"},
        Case{"'a'", "expected value at line 1 column 1"},
        Case{"/* note */ 1", "expected value at line 1 column 1"},
        Case{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        Case{"\n\n  x", "expected value at line 3 column 3"},
        Case{"[1,]", "trailing comma at line 1 column 4"},
        Case{"[1,2,]", "trailing comma at line 1 column 6"},
        Case{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        Case{"[,1]", "expected value at line 1 column 2"},
        Case{"[", "EOF while parsing a list at line 1 column 1"},
        Case{"[1", "EOF while parsing a list at line 1 column 2"},
        Case{"[1,", "EOF while parsing a value at line 1 column 3"},
        Case{"{", "EOF while parsing an object at line 1 column 1"},
        Case{R"({"a")", "EOF while parsing an object at line 1 column 4"},
        Case{R"({"a":)", "EOF while parsing a value at line 1 column 5"},
        Case{R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        Case{R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
        Case{R"({"a" 1})", "expected `:` at line 1 column 6"},
        Case{R"({"a":1,})", "trailing comma at line 1 column 8"},
        Case{R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        Case{R"({1:2})", "key must be a string at line 1 column 2"},
        Case{R"({,})", "key must be a string at line 1 column 2"},
        Case{R"("abc)", "EOF while parsing a string at line 1 column 4"},
        Case{R"("a\qb")", "invalid escape at line 1 column 4"},
        Case{R"("\u12G4")", "invalid escape at line 1 column 7"},
        Case{R"("\u12")", "EOF while parsing a string at line 1 column 6"},
        Case{R"("\u00)", "EOF while parsing a string at line 1 column 5"},
        Case{R"("a\)", "EOF while parsing a string at line 1 column 3"},
        Case{R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
        Case{R"("\uD800")", "unexpected end of hex escape at line 1 column 8"},
        Case{R"("\uD800\n")", "unexpected end of hex escape at line 1 column 9"},
        Case{R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        Case{R"("\uD800)", "EOF while parsing a string at line 1 column 7"},
        Case{"\"a\x01\"",
             "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        Case{"\"a\n\"",
             "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        Case{"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
        Case{"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
        Case{"01", "invalid number at line 1 column 2"},
        Case{"-01", "invalid number at line 1 column 3"},
        Case{"-", "EOF while parsing a value at line 1 column 1"},
        Case{"-a", "invalid number at line 1 column 2"},
        Case{"1.", "EOF while parsing a value at line 1 column 2"},
        Case{"1.a", "invalid number at line 1 column 3"},
        Case{"[1.]", "invalid number at line 1 column 4"},
        Case{"1e", "EOF while parsing a value at line 1 column 2"},
        Case{"1e+", "EOF while parsing a value at line 1 column 3"},
        Case{"1.5e", "EOF while parsing a value at line 1 column 4"},
        Case{"1ea", "invalid number at line 1 column 3"},
        Case{"1e400", "number out of range at line 1 column 5"},
        Case{"2e308", "number out of range at line 1 column 5"},
        Case{"1e2147483648", "number out of range at line 1 column 12"},
        Case{"123abc", "trailing characters at line 1 column 4"},
        Case{"1 2", "trailing characters at line 1 column 3"},
        Case{"[1]]", "trailing characters at line 1 column 4"},
        Case{"{\"a\":1}\n}", "trailing characters at line 2 column 1"},
        Case{std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
        Case{"{\"a\":" + std::string(127, '['), "recursion limit exceeded at line 1 column 132"}));

// 127 levels is the deepest accepted; one more fails as in the table above.
TEST(AnyValue, NestsUpTo127Levels) {
    EXPECT_TRUE(parse_value(std::string(127, '[') + std::string(127, ']')));
}

// Keys are ordered by byte value, so "B" comes before "a". The later "b" (3) replaces the earlier
// one (1) instead of failing.
TEST(AnyValue, ObjectsAreSortedByKeyAndKeepTheLastRepeat) {
    auto v = parse_value(R"({"b":1,"a":2,"b":3,"B":4})");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, Value(Object{{"B", 4}, {"a", 2}, {"b", 3}}));
}

TEST(AnyValue, NumbersKeepTheReadersKinds) {
    // The largest u64 stays an unsigned integer and the smallest i64 stays a signed one; one past
    // either end is read as a double.
    EXPECT_EQ(*parse_value("18446744073709551615"), Value(std::uint64_t{18446744073709551615u}));
    EXPECT_EQ(*parse_value("-9223372036854775808"),
              Value(std::numeric_limits<std::int64_t>::min()));
    // Beyond the integer ranges, and -0, a literal is a double.
    EXPECT_EQ(*parse_value("-9223372036854775809"), Value(-9223372036854775809.0));
    EXPECT_EQ(*parse_value("18446744073709551616"), Value(18446744073709551616.0));
    // -0 is not kept as an integer zero: it becomes a double that keeps its sign bit.
    const auto negative_zero = parse_value("-0");
    ASSERT_TRUE(negative_zero && negative_zero->if_double());
    EXPECT_TRUE(std::signbit(*negative_zero->if_double()));
    // Underflow is not a fault. Exponents too small for a double, even ones past the int range,
    // give 0.0, while exponents too large fail as out of range in the table.
    EXPECT_EQ(*parse_value("1e-400"), Value(0.0));
    EXPECT_EQ(*parse_value("1e-2147483649"), Value(0.0));
    EXPECT_EQ(*parse_value("2.5E+3"), Value(2500.0));
    EXPECT_EQ(*parse_value("0.000001"), Value(0.000001));
}

TEST(AnyValue, DecodesEscapesAndSurrogatePairs) {
    EXPECT_EQ(*parse_value(R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")"),
              Value("\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80"));
    // Space, tab, carriage return and line feed are all skipped, both inside an empty array and
    // after the value.
    EXPECT_EQ(*parse_value(" \t\r\n[ ]\r\n"), Value(Array{}));
}

// Values under keys a record does not know are dropped with the checks of a dropped value:
// no range or surrogate checks, and their own wording for a few faults.
class SkippedValueFault : public ::testing::TestWithParam<Case> {};

// SpeedConfig has no field "x", so each input's fault lies in a value the record drops; positions
// are still counted over the whole document.
TEST_P(SkippedValueFault, ReportsMessageAndPosition) {
    auto v = read<samples::SpeedConfig>(GetParam().input);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().text(), GetParam().expected);
}

// Unlike the any-value table, a trailing comma reads as a missing value in a list and as a
// non-string key in an object. An unfinished number is an invalid number at the next character, or
// at the end of input, never an EOF fault.
INSTANTIATE_TEST_SUITE_P(
    Table, SkippedValueFault,
    ::testing::Values(
        Case{R"({"x":[1,]})", "expected value at line 1 column 9"},
        Case{R"({"x":{"a":1,}})", "key must be a string at line 1 column 13"},
        Case{R"({"x":{"a":1,)", "EOF while parsing an object at line 1 column 12"},
        Case{R"({"x":{"a" 1}})", "expected `:` at line 1 column 11"},
        Case{R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
        Case{R"({"x":{"a":1 "b":2}})", "expected `,` or `}` at line 1 column 13"},
        Case{R"({"x":[)", "EOF while parsing a list at line 1 column 6"},
        Case{R"({"x":1.})", "invalid number at line 1 column 8"},
        Case{R"({"x":1.)", "invalid number at line 1 column 7"},
        Case{R"({"x":-})", "invalid number at line 1 column 7"},
        Case{R"({"x":1e})", "invalid number at line 1 column 8"},
        Case{R"({"x":01})", "invalid number at line 1 column 7"},
        Case{"{\"x\":\"a\x01\"}",
             "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
        Case{R"({"x":"\q"})", "invalid escape at line 1 column 8"},
        Case{R"({"x":"\u12G4"})", "invalid escape at line 1 column 12"},
        Case{R"({"x":nul})", "expected ident at line 1 column 9"},
        Case{R"({"x":})", "expected value at line 1 column 6"},
        // Accepted when dropped: the fault is the missing field after the object closes.
        Case{R"({"x":1e999})", "missing field `providers` at line 1 column 11"},
        Case{R"({"x":"\uD800"})", "missing field `providers` at line 1 column 14"},
        Case{"{\"x\":\"\xFF\"}", "missing field `providers` at line 1 column 9"}));

// By default a dropped value's depth is not counted. 100000 nested lists are skipped, and reading
// fails only afterwards, on the first missing field.
TEST(SkippedValue, AnyDepthIsDroppedWhenNotCounted) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto v = read<samples::SpeedConfig>(R"({"x":)" + deep + "}");
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message, "missing field `providers`");
}

// Settings has no field "a", so with counted skipping the dropped value shares the 127-level limit
// with the record around it. The object plus 126 lists passes, and one more list fails at column 5
// + 127 = 132. In the mixed case the object, list and inner object take three levels, so the 125th
// list, at column 11 + 125 = 136, is level 128.
TEST(SkippedValue, CountedDepthStopsAtTheNestingLimit) {
    const ReadOptions counted{SkipDepth::counted};
    auto ok = read<samples::Settings>(
        R"({"a":)" + std::string(126, '[') + std::string(126, ']') + "}", counted);
    ASSERT_TRUE(ok) << ok.error().text();
    auto deep = read<samples::Settings>(
        R"({"a":)" + std::string(127, '[') + std::string(127, ']') + "}", counted);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().text(), "recursion limit exceeded at line 1 column 132");
    auto mixed = read<samples::Settings>(
        R"({"a":[{"b":)" + std::string(125, '[') + std::string(125, ']') + "}]}", counted);
    ASSERT_FALSE(mixed);
    EXPECT_EQ(mixed.error().text(), "recursion limit exceeded at line 1 column 136");
}

} // namespace

namespace {

// A byte string and whether is_utf8 should accept it.
struct Utf8Case {
    std::string bytes;
    bool valid;
};

class Utf8Check : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Check, AcceptsOnlyWellFormedUtf8) {
    EXPECT_EQ(zuvo::json::is_utf8(GetParam().bytes), GetParam().valid);
}

// The last literal holds zero bytes, but a std::string built from a char pointer stops at the
// first one, so only the bytes before it are checked.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Check,
    ::testing::Values(Utf8Case{"", true}, Utf8Case{"plain {}", true},
                      Utf8Case{"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
                      Utf8Case{"\xF4\x8F\xBF\xBF", true}, Utf8Case{"\xC0\x80", false},
                      Utf8Case{"\xE0\x9F\xBF", false}, Utf8Case{"\xED\xA0\x80", false},
                      Utf8Case{"\xF4\x90\x80\x80", false}, Utf8Case{"\xE2\x82", false},
                      Utf8Case{"\x80", false}, Utf8Case{"\xFF\xFE{\0}\0", false}));

} // namespace

// Records and values read from an already parsed tree: same messages, no position.

#include "common/json/reader.hpp"
#include "common/json/tests/test_records.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {
using namespace zuvo::json;
using namespace zuvo::json::samples;

// An input that is parsed to a tree first, and the exact message that reading it as Tunnel must
// give.
struct Case {
    std::string input;
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.input);
}

class TunnelFromTree : public ::testing::TestWithParam<Case> {};

// The input must parse, so every fault here comes from read_value. Its errors carry no line or
// column, and text() is the bare message.
TEST_P(TunnelFromTree, ReportsMessageWithoutPosition) {
    auto tree = parse_value(GetParam().input);
    ASSERT_TRUE(tree) << tree.error().text();
    auto t = read_value<Tunnel>(*tree);
    ASSERT_FALSE(t);
    EXPECT_FALSE(t.error().has_position());
    EXPECT_EQ(t.error().text(), GetParam().expected);
}

// Range faults on u16 quote the integer. Doubles, even whole ones like 1e3, are type faults shown
// as 1000.0. In array form Tunnel wants 4 elements, keepalive included, so 3 is too few and 5 too
// many.
INSTANTIATE_TEST_SUITE_P(
    Table, TunnelFromTree,
    ::testing::Values(
        Case{R"({"endpoint":"h:1","addresses":[],"mtu":70000})",
             "invalid value: integer `70000`, expected u16"},
        Case{R"({"endpoint":"h:1","addresses":[],"mtu":-1})",
             "invalid value: integer `-1`, expected u16"},
        Case{R"({"endpoint":"h:1","addresses":[],"mtu":1.5})",
             "invalid type: floating point `1.5`, expected u16"},
        Case{R"({"endpoint":"h:1","addresses":[],"mtu":1e3})",
             "invalid type: floating point `1000.0`, expected u16"},
        Case{R"({"endpoint":"h:1","addresses":[],"mtu":"1"})",
             "invalid type: string \"1\", expected u16"},
        Case{R"({"endpoint":"h:1","addresses":[],"mtu":1,"keepalive":true})",
             "invalid type: boolean `true`, expected u16"},
        // Keys are examined in ascending byte order, so `addresses` fails before `mtu`.
        Case{R"({"mtu":70000,"addresses":5,"endpoint":"h:1"})",
             "invalid type: integer `5`, expected a sequence"},
        Case{R"({"mtu":70000,"endpoint":"host"})", "invalid socket address syntax"},
        Case{R"({"endpoint":null})", "invalid type: null, expected socket address"},
        Case{R"({"addresses":[1]})", "invalid type: integer `1`, expected a string"},
        Case{R"({"endpoint":"h:1","mtu":1})", "missing field `addresses`"},
        Case{R"({"endpoint":"h:1","addresses":[]})", "missing field `mtu`"},
        Case{R"("x")", "invalid type: string \"x\", expected struct VpnConfig"},
        Case{R"(7)", "invalid type: integer `7`, expected struct VpnConfig"},
        Case{R"(["h:1",[],1])", "invalid length 3, expected struct VpnConfig with 4 elements"},
        Case{R"(["h:1",[],1,null,5])", "invalid length 5, expected fewer elements in array"}));

// Unknown keys such as "x" are ignored, and a null or absent keepalive gives nullopt. The array
// form fills fields by position, so its fourth element sets keepalive to 7.
TEST(TreeRecord, ReadsObjectAndArrayForms) {
    const Tunnel expected{{"h", 1}, {"a"}, 1280, std::nullopt};
    auto object = read_value<Tunnel>(
        *parse_value(R"({"keepalive":null,"mtu":1280,"addresses":["a"],"endpoint":"h:1","x":{}})"));
    ASSERT_TRUE(object) << object.error().text();
    EXPECT_EQ(*object, expected);
    auto absent =
        read_value<Tunnel>(*parse_value(R"({"mtu":1280,"addresses":["a"],"endpoint":"h:1"})"));
    ASSERT_TRUE(absent);
    EXPECT_EQ(*absent, expected);
    auto array = read_value<Tunnel>(*parse_value(R"(["h:1",["a"],1280,7])"));
    ASSERT_TRUE(array);
    EXPECT_EQ(array->keepalive, std::optional<std::uint16_t>(7));
}

// [true] sets only ads, the first listed field. In object form the key order does not matter. Four
// elements are more than the three fields.
TEST(TreeRecord, DefaultedFieldsFillEmptyForms) {
    EXPECT_EQ(*read_value<Filters>(*parse_value("{}")), (Filters{}));
    EXPECT_EQ(*read_value<Filters>(*parse_value("[true]")), (Filters{true, false, false}));
    EXPECT_EQ(*read_value<Filters>(*parse_value(R"({"malware":true,"ads":false})")),
              (Filters{false, false, true}));
    EXPECT_EQ(read_value<Filters>(*parse_value("[true,false,true,true]")).error().text(),
              "invalid length 4, expected fewer elements in array");
    EXPECT_EQ(read_value<Filters>(*parse_value(R"({"ads":"x"})")).error().text(),
              "invalid type: string \"x\", expected a boolean");
    EXPECT_EQ(read_value<Filters>(*parse_value("5")).error().text(),
              "invalid type: integer `5`, expected struct DnsFilters");
}

// Messages for plain values match those for record fields. u32 rejects -1 and 2^32 but takes
// 4294967295. Arrays and objects are named sequence and map. An optional takes null as empty and
// otherwise reads its inner type.
TEST(TreeValue, ScalarsUseTheSameDescriptions) {
    EXPECT_EQ(read_value<std::uint32_t>(Value(-1)).error().text(),
              "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(read_value<std::uint32_t>(Value(std::uint64_t{4294967296})).error().text(),
              "invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(*read_value<std::uint32_t>(Value(4294967295u)), 4294967295u);
    EXPECT_EQ(read_value<std::string>(Value(false)).error().text(),
              "invalid type: boolean `false`, expected a string");
    EXPECT_EQ(read_value<std::string>(Value(Array{})).error().text(),
              "invalid type: sequence, expected a string");
    EXPECT_EQ(read_value<bool>(Value(Object{})).error().text(),
              "invalid type: map, expected a boolean");
    EXPECT_EQ(read_value<bool>(Value("false")).error().text(),
              "invalid type: string \"false\", expected a boolean");
    EXPECT_EQ(*read_value<std::optional<std::string>>(Value()), std::nullopt);
    EXPECT_EQ(read_value<std::optional<std::string>>(Value(1)).error().text(),
              "invalid type: integer `1`, expected a string");
}

// parse_value would keep only the last repeat, but an Object built directly can hold both, and the
// record reader refuses it.
TEST(TreeValue, RecordsBuiltByHandStillRefuseRepeatedKeys) {
    const Value v(Object{{"ads", true}, {"ads", false}});
    EXPECT_EQ(read_value<Filters>(v).error().text(), "duplicate field `ads`");
}

} // namespace

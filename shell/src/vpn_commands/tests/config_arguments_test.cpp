/*
 * Checks the VpnConfig and DnsFilters readers against JSON text, pinning their exact error
 * messages. Most VpnConfig cases start from one valid object and swap a single member through
 * with_member. A parameterized suite then compares the reader's outcome, or "no error", with the
 * expected text. The DnsFilters tests read small literals directly.
 */
#include "common/json/reader.hpp"
#include "shell/src/vpn_commands/config_arguments.hpp"

#include <gtest/gtest.h>

namespace {

using namespace zuvo;

// A complete set of members without `keepalive` and with no trailing comma. with_member edits it
// as text, so its layout matters: there are no spaces, and `mtu` comes last.
constexpr const char* valid_members =
    R"("private_key":"priv","public_key":"pub","preshared_key":"",)"
    R"("endpoint":"1.2.3.4:51820","addresses":["10.0.0.2/32"],"allowed_ips":["0.0.0.0/0"],)"
    R"("dns":["1.1.1.1","2606:4700::1111"],"mtu":1420)";

// The text must be valid JSON, because only the reader's outcome is under test.
json::Result<transport::VpnConfig> read_config(const std::string& text) {
    const auto value = json::parse_value(text);
    EXPECT_TRUE(value) << text;
    return shell::VpnConfigReader{}.read(*value);
}

// Folds success into "no error", so a single string comparison covers both outcomes.
std::string config_error(const std::string& text) {
    const auto config = read_config(text);
    return config ? std::string("no error") : config.error().text();
}

// `valid_members` with one member replaced (or added) by `member`.
std::string with_member(const std::string& key, const std::string& member) {
    std::string members = valid_members;
    const auto at = members.find("\"" + key + "\":");
    if (at != std::string::npos) {
        // The member normally ends at the next `,"`. For the last member, `mtu`, no such sequence
        // exists and `end` is npos.
        auto end = members.find(",\"", at + 1);
        // An array value holds commas of its own: skip to the closing bracket.
        if (members[at + key.size() + 3] == '[') {
            // `dns` needs this skip, because the `","` between its elements would otherwise end it
            // early. Here `end` lands on the comma after `]`.
            end = members.find("],", at) + 1;
        }
        members.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
    }
    if (!member.empty()) {
        // Appends after a comma, reusing the comma left behind when the last member was erased.
        if (!members.empty() && members.back() != ',') {
            members += ",";
        }
        members += member;
    } else if (!members.empty() && members.back() == ',') {
        // An empty member only removes. The leftover comma is dropped so the object stays valid.
        members.pop_back();
    }
    return "{" + members + "}";
}

// Adds `keepalive`, the one member valid_members lacks, so every field is read once.
TEST(VpnConfigArgument, ReadsEveryFieldOfAValidObject) {
    const auto config = read_config(std::string("{") + valid_members + R"(,"keepalive":25})");
    ASSERT_TRUE(config) << config.error().text();
    EXPECT_EQ(config->private_key, "priv");
    EXPECT_EQ(config->preshared_key, "");
    EXPECT_EQ(config->endpoint,
              (transport::SocketAddress{transport::Ipv4Address{{1, 2, 3, 4}}, 51820}));
    EXPECT_EQ(config->addresses, std::vector<std::string>{"10.0.0.2/32"});
    EXPECT_EQ(config->dns.size(), 2u);
    EXPECT_EQ(config->mtu, 1420);
    EXPECT_EQ(config->keepalive, 25);
}

struct ConfigCase {
    const char* name;
    std::string text;
    std::string outcome; // "no error" or the reader's message
};

class VpnConfigCases : public testing::TestWithParam<ConfigCase> {};

TEST_P(VpnConfigCases, ReadOrFailWithTheReadersMessage) {
    EXPECT_EQ(config_error(GetParam().text), GetParam().outcome);
}

// Each case carries its input text and the full expected outcome. The final lambda turns the
// case's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Fields, VpnConfigCases,
    testing::Values(
        ConfigCase{"keepalive_absent", with_member("keepalive", ""), "no error"},
        ConfigCase{"keepalive_null", with_member("keepalive", R"("keepalive":null)"), "no error"},
        ConfigCase{"keepalive_zero", with_member("keepalive", R"("keepalive":0)"), "no error"},
        ConfigCase{"unknown_key", with_member("zzz", R"("zzz":{"a":[1]})"), "no error"},
        ConfigCase{"ipv6_endpoint", with_member("endpoint", R"("endpoint":"[2001:db8::1]:51820")"),
                   "no error"},
        ConfigCase{"host_name_endpoint",
                   with_member("endpoint", R"("endpoint":"vpn.example.com:51820")"),
                   "invalid socket address syntax"},
        ConfigCase{"endpoint_without_port", with_member("endpoint", R"("endpoint":"1.2.3.4")"),
                   "invalid socket address syntax"},
        ConfigCase{"endpoint_ipv6_without_brackets",
                   with_member("endpoint", R"("endpoint":"2001:db8::1:51820")"),
                   "invalid socket address syntax"},
        ConfigCase{"endpoint_port_too_big",
                   with_member("endpoint", R"("endpoint":"1.2.3.4:65536")"),
                   "invalid socket address syntax"},
        ConfigCase{"endpoint_number", with_member("endpoint", R"("endpoint":5)"),
                   "invalid type: integer `5`, expected socket address"},
        ConfigCase{"mtu_too_big", with_member("mtu", R"("mtu":70000)"),
                   "invalid value: integer `70000`, expected u16"},
        ConfigCase{"mtu_negative", with_member("mtu", R"("mtu":-1)"),
                   "invalid value: integer `-1`, expected u16"},
        ConfigCase{"mtu_fraction", with_member("mtu", R"("mtu":1.5)"),
                   "invalid type: floating point `1.5`, expected u16"},
        ConfigCase{"keepalive_string", with_member("keepalive", R"("keepalive":"25")"),
                   "invalid type: string \"25\", expected u16"},
        ConfigCase{"dns_not_array", with_member("dns", R"("dns":"1.1.1.1")"),
                   "invalid type: string \"1.1.1.1\", expected a sequence"},
        ConfigCase{"dns_element_number", with_member("dns", R"("dns":[1])"),
                   "invalid type: integer `1`, expected IP address"},
        ConfigCase{"dns_element_host", with_member("dns", R"("dns":["dns.example"])"),
                   "invalid IP address syntax"},
        ConfigCase{"dns_element_with_port", with_member("dns", R"("dns":["1.1.1.1:53"])"),
                   "invalid IP address syntax"},
        ConfigCase{"addresses_element_number", with_member("addresses", R"("addresses":[1])"),
                   "invalid type: integer `1`, expected a string"},
        ConfigCase{"private_key_null", with_member("private_key", R"("private_key":null)"),
                   "invalid type: null, expected a string"},
        ConfigCase{"missing_preshared_key", with_member("preshared_key", ""),
                   "missing field `preshared_key`"},
        ConfigCase{"first_missing_in_field_order",
                   R"({"mtu":1,"dns":[],"allowed_ips":[],"addresses":[]})",
                   "missing field `private_key`"},
        // Keys are examined in byte order: "dns" comes before "mtu".
        ConfigCase{"bad_dns_before_bad_mtu",
                   with_member("mtu", R"("mtu":70000,"dns":[1])").replace(1, 0, ""),
                   "invalid type: integer `1`, expected IP address"},
        // A bad value wins over a missing field.
        ConfigCase{"bad_value_before_missing_field", R"({"mtu":70000})",
                   "invalid value: integer `70000`, expected u16"},
        ConfigCase{"not_object", R"("config")",
                   "invalid type: string \"config\", expected struct VpnConfig"},
        ConfigCase{"number", R"(7)", "invalid type: integer `7`, expected struct VpnConfig"},
        ConfigCase{"array_form", R"(["a","b","c","1.2.3.4:1",["x"],["y"],["8.8.8.8"],1280,null])",
                   "no error"},
        ConfigCase{"array_short", R"(["a","b","c"])",
                   "invalid length 3, expected struct VpnConfig with 9 elements"},
        ConfigCase{"array_long", R"(["a","b","c","1.2.3.4:1",[],[],[],1280,null,1])",
                   "invalid length 10, expected fewer elements in array"}),
    [](const auto& info) { return std::string(info.param.name); });

// Works like read_config, but for the filters reader.
json::Result<transport::DnsFilters> read_filters(const std::string& text) {
    const auto value = json::parse_value(text);
    EXPECT_TRUE(value) << text;
    return shell::DnsFiltersReader{}.read(*value);
}

TEST(DnsFiltersArgument, AbsentSwitchesAreOffAndUnknownKeysIgnored) {
    EXPECT_EQ(read_filters("{}").value(), transport::DnsFilters{});
    EXPECT_EQ(read_filters(R"({"malware":true,"other":"x"})").value(),
              (transport::DnsFilters{false, false, true, false, false, false}));
}

// Array elements fill the fields in declaration order and trailing fields default to false. A
// seventh element is refused.
TEST(DnsFiltersArgument, ArrayFormTakesUpToSixInFieldOrder) {
    EXPECT_EQ(read_filters("[true,false,true]").value(),
              (transport::DnsFilters{true, false, true, false, false, false}));
    EXPECT_EQ(read_filters("[true,true,true,true,true,true]").value(),
              (transport::DnsFilters{true, true, true, true, true, true}));
    EXPECT_EQ(read_filters("[true,true,true,true,true,true,true]").error().text(),
              "invalid length 7, expected fewer elements in array");
}

// Every switch must be a real boolean: strings and null are refused. A bare boolean in place of
// the record is refused too.
TEST(DnsFiltersArgument, WrongKindsAreRefused) {
    EXPECT_EQ(read_filters(R"({"ads":"yes"})").error().text(),
              "invalid type: string \"yes\", expected a boolean");
    EXPECT_EQ(read_filters(R"({"ads":null})").error().text(),
              "invalid type: null, expected a boolean");
    EXPECT_EQ(read_filters("true").error().text(),
              "invalid type: boolean `true`, expected struct DnsFilters");
}

} // namespace

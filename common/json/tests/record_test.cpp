// Records read from text: object and array forms, presence rules, value faults and positions.

#include "common/json/reader.hpp"
#include "common/json/tests/test_records.hpp"

#include <gtest/gtest.h>
#include <string>
#include <variant>

namespace {
using namespace zuvo::json;
using namespace zuvo::json::samples;

// One input with the exact full message it must produce, position included.
struct Case {
    std::string input;
    std::string expected;
};

// gtest prints only the JSON input for a failing parameter, leaving out the long expected message.
void PrintTo(const Case& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.input);
}

// The three providers cover each upload_url case: a string, an explicit null and an absent key.
// Only the first two providers have download sizes.
const std::string full_config =
    R"({"providers":[{"name":"a","ping_url":"p","download_urls":[{"bytes":0,"url":"d"}],)"
    R"("upload_url":"u"},{"name":"b","ping_url":"q","download_urls":[],"upload_url":null},)"
    R"({"name":"c","ping_url":"r","download_urls":[]}],"ping_count":3,"ping_timeout_ms":5000,)"
    R"("download_timeout_ms":8000,"upload_timeout_ms":8000,"min_test_duration_secs":5,)"
    R"("progress_interval_ms":100})";

// Both the null and the absent upload_url must come out as std::nullopt.
SpeedConfig expected_config() {
    return {.providers = {{"a", "p", {{0, "d"}}, "u"},
                          {"b", "q", {}, std::nullopt},
                          {"c", "r", {}, std::nullopt}},
            .ping_count = 3,
            .ping_timeout_ms = 5000,
            .download_timeout_ms = 8000,
            .upload_timeout_ms = 8000,
            .min_test_duration_secs = 5,
            .progress_interval_ms = 100};
}

TEST(SpeedConfigRecord, ReadsTheObjectForm) {
    auto c = read<SpeedConfig>(full_config);
    ASSERT_TRUE(c) << c.error().text();
    EXPECT_EQ(*c, expected_config());
}

// Each nested record may independently use the object or the array form. The mixed text also
// reorders keys, leaves out the second provider's upload_url and ends in CR, LF, tab and spaces,
// all of which are accepted.
TEST(SpeedConfigRecord, ReadsArrayFormsAtEveryLevel) {
    auto all_arrays = read<SpeedConfig>(
        R"([[["a","p",[[0,"d"]],"u"],["b","q",[],null],["c","r",[],null]],3,5000,8000,8000,5,100])");
    ASSERT_TRUE(all_arrays) << all_arrays.error().text();
    EXPECT_EQ(*all_arrays, expected_config());
    auto mixed = read<SpeedConfig>(
        R"( {"providers":[["a","p",[{"url":"d","bytes":0}],"u"],{"download_urls":[],"ping_url":"q",)"
        R"("name":"b"},["c","r",[],null]],"progress_interval_ms":100,"ping_count":3,)"
        R"("ping_timeout_ms":5000,"download_timeout_ms":8000,"upload_timeout_ms":8000,)"
        "\"min_test_duration_secs\":5}\r\n\t ");
    ASSERT_TRUE(mixed) << mixed.error().text();
    EXPECT_EQ(*mixed, expected_config());
}

// Duplicates are tracked only for known fields, so repeated "extra" keys are skipped. Matching is
// case-exact, so "Ping_count" is unknown and its string value is never type-checked.
TEST(SpeedConfigRecord, SkipsUnknownMembersAndTheirRepeats) {
    std::string text = full_config;
    text.insert(1, R"("extra":null,"extra":[{"a":[1,2,{"b":"c"}]}],"Ping_count":"x","extra":{},)");
    auto c = read<SpeedConfig>(text);
    ASSERT_TRUE(c) << c.error().text();
    EXPECT_EQ(*c, expected_config());
}

// An empty string is a present value and does not become none.
TEST(SpeedConfigRecord, EmptyUploadUrlIsPresent) {
    auto p = read<Provider>(R"({"name":"","ping_url":"","download_urls":[],"upload_url":""})");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->upload_url, std::optional<std::string>(""));
}

// The full u64 range is accepted. A bare u32 also reads at top level, not only as a field.
TEST(SpeedConfigRecord, TakesTheWholeUnsignedRanges) {
    auto d = read<DownloadSize>(R"({"bytes":18446744073709551615,"url":""})");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bytes, 18446744073709551615u);
    auto u = read<std::uint32_t>("4294967295");
    ASSERT_TRUE(u);
    EXPECT_EQ(*u, 4294967295u);
}

// The text fills columns 1 to size, the space sits at size+1, and the fault points at the extra
// '{' at size+2.
TEST(SpeedConfigRecord, RefusesAnythingAfterTheValue) {
    auto c = read<SpeedConfig>(full_config + " {}");
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().text(),
              "trailing characters at line 1 column " + std::to_string(full_config.size() + 2));
}

class SpeedConfigFault : public ::testing::TestWithParam<Case> {};

TEST_P(SpeedConfigFault, ReportsMessageAndPosition) {
    auto c = read<SpeedConfig>(GetParam().input);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().text(), GetParam().expected);
}

// This holds every required u32 field except ping_count. That lets a case omit ping_count while
// keeping the other members present.
const std::string others_but_ping_count =
    R"("ping_timeout_ms":1,"download_timeout_ms":1,"upload_timeout_ms":1,)"
    R"("min_test_duration_secs":1)";

// A scalar fault points at the scalar's last character, for example "x" at column 16 and true at
// column 4. A container fault points one character before its bracket, for example [3] at column
// 14, which is the colon. A missing field is reported at the closing brace. "-0" and
// 18446744073709551616 are read as floating point, so they are invalid types, not invalid values.
INSTANTIATE_TEST_SUITE_P(
    Table, SpeedConfigFault,
    ::testing::Values(
        Case{R"({"providers":{}})", "invalid type: map, expected a sequence at line 1 column 13"},
        Case{R"({"providers":"x"})",
             "invalid type: string \"x\", expected a sequence at line 1 column 16"},
        Case{R"({"providers":[null]})",
             "invalid type: null, expected struct Provider at line 1 column 18"},
        Case{"{}", "missing field `providers` at line 1 column 2"},
        Case{"[]", "invalid length 0, expected struct SpeedtestConfig with 7 elements at line 1 "
                   "column 2"},
        Case{"", "EOF while parsing a value at line 1 column 0"},
        Case{"  ", "EOF while parsing a value at line 1 column 2"},
        Case{"5", "invalid type: integer `5`, expected struct SpeedtestConfig at line 1 column 1"},
        Case{R"("x")",
             "invalid type: string \"x\", expected struct SpeedtestConfig at line 1 column 3"},
        Case{"null", "invalid type: null, expected struct SpeedtestConfig at line 1 column 4"},
        Case{"true",
             "invalid type: boolean `true`, expected struct SpeedtestConfig at line 1 column 4"},
        Case{R"({"ping_count":4294967296})",
             "invalid value: integer `4294967296`, expected u32 at line 1 column 24"},
        Case{R"({"ping_count":-1})",
             "invalid value: integer `-1`, expected u32 at line 1 column 16"},
        Case{R"({"ping_count":3.0})",
             "invalid type: floating point `3.0`, expected u32 at line 1 column 17"},
        Case{R"({"ping_count":3e0})",
             "invalid type: floating point `3.0`, expected u32 at line 1 column 17"},
        Case{R"({"ping_count":-0})",
             "invalid type: floating point `-0.0`, expected u32 at line 1 column 16"},
        Case{R"({"ping_count":"3"})",
             "invalid type: string \"3\", expected u32 at line 1 column 17"},
        Case{R"({"ping_count":[3]})", "invalid type: sequence, expected u32 at line 1 column 14"},
        Case{R"({"ping_count":1,"ping_count":2})",
             "duplicate field `ping_count` at line 1 column 28"},
        Case{R"({"ping_count":1,"ping_count" :2})",
             "duplicate field `ping_count` at line 1 column 29"},
        Case{R"({"providers":[{"upload_url":null,"upload_url":"x"}]})",
             "duplicate field `upload_url` at line 1 column 45"},
        Case{R"({"providers":[["n","p",[]]]})",
             "invalid length 3, expected struct Provider with 4 elements at line 1 column 26"},
        Case{R"([[["n","p",[],null,5]]])", "trailing characters at line 1 column 20"},
        Case{R"([[["n","p",[],null]]])",
             "invalid length 1, expected struct SpeedtestConfig with 7 elements at line 1 column "
             "21"},
        Case{R"({"providers":[{"name":5}]})",
             "invalid type: integer `5`, expected a string at line 1 column 23"},
        Case{R"({"providers":[{"upload_url":5}]})",
             "invalid type: integer `5`, expected a string at line 1 column 29"},
        Case{R"({"providers":[{"ping_url":"p","download_urls":[]}]})",
             "missing field `name` at line 1 column 49"},
        Case{R"({"providers":[{"name":"a","ping_url":"p","download_urls":[{"bytes":-1}]}]})",
             "invalid value: integer `-1`, expected u64 at line 1 column 69"},
        Case{R"({"providers":[{"name":"a","ping_url":"p","download_urls":[{"bytes":)"
             R"(18446744073709551616}]}]})",
             "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 "
             "column 87"},
        // A key differing only in case is unknown; the first absent field in declared order is
        // named, and a faulty value comes before any missing field.
        Case{R"({"providers":[],"Ping_count":1,)" + others_but_ping_count +
                 R"(,"progress_interval_ms":1})",
             "missing field `ping_count` at line 1 column 149"},
        Case{R"({"providers":[],)" + others_but_ping_count + "}",
             "missing field `ping_count` at line 1 column 109"},
        Case{"{\"ping_count\":1,\n  \"ping_count\":2}",
             "duplicate field `ping_count` at line 2 column 14"}));

// The settings file counts skipped containers against the nesting limit.
struct SettingsCase {
    // On success this holds the expected crash_reporting value, and on failure it holds the
    // expected message.
    std::string input;
    std::variant<bool, std::string> expected;
};

// gtest prints only the input for a failing parameter.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.input);
}

class SettingsRecord : public ::testing::TestWithParam<SettingsCase> {};

// SkipDepth::counted makes skipped unknown containers count toward the nesting limit. This is the
// reading mode used for the settings file.
TEST_P(SettingsRecord, ReadsOrFails) {
    auto s = read<Settings>(GetParam().input, ReadOptions{SkipDepth::counted});
    if (const bool* value = std::get_if<bool>(&GetParam().expected)) {
        ASSERT_TRUE(s) << s.error().text();
        EXPECT_EQ(s->crash_reporting, *value);
    } else {
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text(), std::get<std::string>(GetParam().expected));
    }
}

// The byte-order mark is not skipped, so the first byte already fails as "expected value". The
// last case passes an explicit length of 6 so that its NUL bytes stay in the string. The NUL after
// '{' is then rejected as a non-string key at column 2. "[]" and the case-changed key both leave
// the default of true in place.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsRecord,
    ::testing::Values(
        SettingsCase{"{}", true}, SettingsCase{R"({"crash_reporting":false})", false},
        SettingsCase{R"({"crash_reporting":true})", true},
        SettingsCase{R"({"a":[1,{"b":null}],"crash_reporting":false,"c":"d"})", false},
        SettingsCase{"{\"crash_reporting\":false}\n\t \r\n", false},
        SettingsCase{R"({"Crash_reporting":false})", true}, SettingsCase{"[false]", false},
        SettingsCase{"[]", true},
        SettingsCase{R"({"crash_reporting":"false"})",
                     "invalid type: string \"false\", expected a boolean at line 1 column 26"},
        SettingsCase{R"({"crash_reporting":0})",
                     "invalid type: integer `0`, expected a boolean at line 1 column 20"},
        SettingsCase{R"({"crash_reporting":null})",
                     "invalid type: null, expected a boolean at line 1 column 23"},
        SettingsCase{R"({"crash_reporting":false,"crash_reporting":false})",
                     "duplicate field `crash_reporting` at line 1 column 42"},
        SettingsCase{R"({"crash_reporting":false} x)", "trailing characters at line 1 column 27"},
        SettingsCase{"[true,false]", "trailing characters at line 1 column 7"},
        SettingsCase{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        SettingsCase{"", "EOF while parsing a value at line 1 column 0"},
        SettingsCase{std::string("{\0\"\0}\0", 6), "key must be a string at line 1 column 2"}));

// In the object form the first asset has an unknown "size" key and the second asset uses the array
// form. The top-level "extra" object is skipped under counted depth. The absent releaseNotes comes
// out as std::nullopt, which matches the null in the array form.
TEST(ManifestRecord, ReadsObjectAndArrayForms) {
    const Manifest expected{"1.2",        "ab", "u", {{"index.html", "00"}, {"a.js", "11"}},
                            std::nullopt, "t"};
    auto object = read<Manifest>(
        R"({"version":"1.2","bundleHash":"ab","assetsUrl":"u","assets":[{"path":"index.html",)"
        R"("hash":"00","size":5},["a.js","11"]],"extra":{"x":[]},"createdAt":"t"})",
        ReadOptions{SkipDepth::counted});
    ASSERT_TRUE(object) << object.error().text();
    EXPECT_EQ(*object, expected);
    auto array = read<Manifest>(R"(["1.2","ab","u",[["index.html","00"],["a.js","11"]],null,"t"])");
    ASSERT_TRUE(array) << array.error().text();
    EXPECT_EQ(*array, expected);
}

// Every Manifest fault case is read with counted skip depth, the same mode used in
// ReadsObjectAndArrayForms.
class ManifestFault : public ::testing::TestWithParam<Case> {};

// Each fault must match the full message text, including its position.
TEST_P(ManifestFault, ReportsMessageAndPosition) {
    auto m = read<Manifest>(GetParam().input, ReadOptions{SkipDepth::counted});
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().text(), GetParam().expected);
}

// With four elements, releaseNotes takes its default at index 4, so the fault reports index 5 for
// the missing createdAt. That is why it says "invalid length 5". In the last case "{\"x\":" fills
// columns 1 to 5, so column 132 is the 127th '[' inside the skipped value.
INSTANTIATE_TEST_SUITE_P(
    Table, ManifestFault,
    ::testing::Values(
        // Release notes default when the array ends, but the creation time is still required.
        Case{R"(["1","a","u",[]])",
             "invalid length 5, expected struct OtaManifest with 6 elements at line 1 column 16"},
        Case{R"(["1","a","u",[],null])",
             "invalid length 5, expected struct OtaManifest with 6 elements at line 1 column 21"},
        Case{R"(["1","a","u",[],null,"t","x"])", "trailing characters at line 1 column 26"},
        Case{R"({"version":"1","BundleHash":"a","assetsUrl":"u","assets":[],"createdAt":"t"})",
             "missing field `bundleHash` at line 1 column 76"},
        Case{R"({"version":"1","bundleHash":"a","assetsUrl":"u","assets":[],"releaseNotes":5})",
             "invalid type: integer `5`, expected a string at line 1 column 76"},
        Case{R"({"version":"1","version":"1"})", "duplicate field `version` at line 1 column 24"},
        Case{R"({"assets":[["p"]]})",
             "invalid length 1, expected struct OtaAsset with 2 elements at line 1 column 16"},
        Case{R"(["1","a","u",[],null,"t"] [])", "trailing characters at line 1 column 27"},
        Case{R"({"x":)" + std::string(127, '[') + std::string(127, ']') + "}",
             "recursion limit exceeded at line 1 column 132"}));

// In the object form, a signature that is null or absent gives none. The array form still needs
// two elements, so ["m"] fails with length 1. The "m\n" escape is unescaped to a real newline.
TEST(CheckResponseRecord, SignatureIsOptionalInTheObjectFormOnly) {
    auto none = read<CheckResponse>(R"({"signature":null,"manifest":"m"})");
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, (CheckResponse{"m", std::nullopt}));
    auto absent = read<CheckResponse>(R"({"manifest":"m\n"})");
    ASSERT_TRUE(absent);
    EXPECT_EQ(*absent, (CheckResponse{"m\n", std::nullopt}));
    auto array = read<CheckResponse>(R"(["m","s"])");
    ASSERT_TRUE(array);
    EXPECT_EQ(*array, (CheckResponse{"m", "s"}));
    auto short_array = read<CheckResponse>(R"(["m"])");
    ASSERT_FALSE(short_array);
    EXPECT_EQ(
        short_array.error().text(),
        "invalid length 1, expected struct OtaCheckResponse with 2 elements at line 1 column 5");
    auto twice = read<CheckResponse>(R"({"manifest":"m","manifest":"m"})");
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().text(), "duplicate field `manifest` at line 1 column 26");
    auto missing = read<CheckResponse>(R"({"signature":"s"})");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "missing field `manifest` at line 1 column 17");
}

// The string "host" is read first, and then the parse function's own text is placed at its closing
// quote in column 18. A non-string value gets an invalid-type fault naming "socket address". The
// good case splits the bracketed address into host and port, and keepalive 0 is present rather
// than none.
TEST(CustomFieldReader, ReportsItsOwnTextAfterTheString) {
    auto bad = read<Tunnel>(R"({"endpoint":"host","addresses":[],"mtu":1})");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text(), "invalid socket address syntax at line 1 column 18");
    auto wrong = read<Tunnel>(R"({"endpoint":5})");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().text(),
              "invalid type: integer `5`, expected socket address at line 1 column 13");
    auto good = read<Tunnel>(R"({"endpoint":"[2001:db8::1]:51820","addresses":["a"],"mtu":1420,)"
                             R"("keepalive":0})");
    ASSERT_TRUE(good) << good.error().text();
    EXPECT_EQ(good->endpoint, (Endpoint{"[2001:db8::1]", 51820}));
    EXPECT_EQ(good->keepalive, std::optional<std::uint16_t>(0));
}

} // namespace

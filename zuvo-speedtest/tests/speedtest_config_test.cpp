/*
 * Tests read_speedtest_config, which turns JSON text into a SpeedtestConfig or into an error
 * string beginning "Invalid config: ". The tests compare the result with values built in code.
 * They check that the whole config, each provider and each download size may be written either as
 * an object or as a positional array, chosen per record. They also check full field ranges and the
 * skipping of unknown members, and pin the exact message, line and column of each rejected text.
 */
#include "zuvo-speedtest/src/lib/speedtest_config.hpp"

#include <gtest/gtest.h>
#include <string>

namespace zuvo::speedtest {
namespace {

// The configuration as the user interface sends it.
constexpr std::string_view ui_config = R"({
  "providers": [
    {"name": "Alpha", "ping_url": "https://alpha.example/ping",
     "download_urls": [{"bytes": 0, "url": "https://alpha.example/down"}],
     "upload_url": "https://alpha.example/up"},
    {"name": "Beta", "ping_url": "https://beta.example/ping",
     "download_urls": [{"bytes": 0, "url": "https://beta.example/down"}], "upload_url": null},
    {"name": "Gamma", "ping_url": "https://gamma.example/ping",
     "download_urls": [{"bytes": 0, "url": "https://gamma.example/down"}], "upload_url": null}
  ],
  "ping_count": 3, "ping_timeout_ms": 5000, "download_timeout_ms": 8000,
  "upload_timeout_ms": 8000, "min_test_duration_secs": 5, "progress_interval_ms": 100
})";

SpeedtestConfig ui_config_values() {
    auto provider = [](std::string name, std::optional<std::string> upload) {
        const std::string base = "https://" + name + ".example/";
        // The lower-case name builds the URLs, and the ternary picks the capitalised display name
        // the JSON carries.
        return Provider{name == "alpha"  ? "Alpha"
                        : name == "beta" ? "Beta"
                                         : "Gamma",
                        base + "ping",
                        {DownloadSize{0, base + "down"}},
                        std::move(upload)};
    };
    // The seven values go in declared order (providers, ping count, three time-outs, minimum
    // duration, progress interval), the same order the seven-element array form uses.
    return SpeedtestConfig{{provider("alpha", "https://alpha.example/up"),
                            provider("beta", std::nullopt), provider("gamma", std::nullopt)},
                           3,
                           5000,
                           8000,
                           8000,
                           5,
                           100};
}

TEST(SpeedtestConfig, ReadsTheUserInterfacesConfiguration) {
    EXPECT_EQ(read_speedtest_config(ui_config), ui_config_values());
}

TEST(SpeedtestConfig, ArrayFormsReadToTheSameValues) {
    // In array form the config is seven elements in declared order, a provider is [name, ping_url,
    // download_urls, upload_url], and a download size is [bytes, url].
    const auto arrays = R"([[
        ["Alpha", "https://alpha.example/ping", [[0, "https://alpha.example/down"]],
         "https://alpha.example/up"],
        ["Beta", "https://beta.example/ping", [[0, "https://beta.example/down"]], null],
        ["Gamma", "https://gamma.example/ping", [[0, "https://gamma.example/down"]], null]
      ], 3, 5000, 8000, 8000, 5, 100])";
    EXPECT_EQ(read_speedtest_config(arrays), ui_config_values());

    // Forms are chosen per record.
    const auto mixed = R"({"providers": [
        ["Alpha", "https://alpha.example/ping", [{"url": "https://alpha.example/down", "bytes": 0}],
         "https://alpha.example/up"],
        {"upload_url": null, "download_urls": [[0, "https://beta.example/down"]],
         "ping_url": "https://beta.example/ping", "name": "Beta"},
        ["Gamma", "https://gamma.example/ping", [[0, "https://gamma.example/down"]], null]],
      "progress_interval_ms": 100, "min_test_duration_secs": 5, "upload_timeout_ms": 8000,
      "download_timeout_ms": 8000, "ping_timeout_ms": 5000, "ping_count": 3})";
    EXPECT_EQ(read_speedtest_config(mixed), ui_config_values());
}

// A configuration of one provider whose members stand in `provider`, the other
// numbers fixed.
std::string with_provider(std::string_view provider) {
    // with_provider("P") gives {"providers":[P],"ping_count":1,...}. The provider text starts at
    // column 15, so in NameAsNumber the 1 of {"name":1} sits at column 23.
    return R"({"providers":[)" + std::string(provider) +
           R"(],"ping_count":1,"ping_timeout_ms":2,"download_timeout_ms":3,)"
           R"("upload_timeout_ms":4,"min_test_duration_secs":5,"progress_interval_ms":6})";
}

TEST(SpeedtestConfig, UploadUrlAbsentNullOrEmpty) {
    const auto upload_of = [](std::string_view provider) {
        auto config = read_speedtest_config(with_provider(provider));
        EXPECT_TRUE(config.has_value()) << config.error();
        return config->providers.at(0).upload_url;
    };
    // An absent upload_url and a null one both read as none. An empty string is kept as an empty
    // string, distinct from none.
    EXPECT_EQ(upload_of(R"({"name":"a","ping_url":"b","download_urls":[]})"), std::nullopt);
    EXPECT_EQ(upload_of(R"({"name":"a","ping_url":"b","download_urls":[],"upload_url":null})"),
              std::nullopt);
    EXPECT_EQ(upload_of(R"({"name":"a","ping_url":"b","download_urls":[],"upload_url":""})"),
              std::optional<std::string>(""));
    EXPECT_EQ(upload_of(R"(["a","b",[],null])"), std::nullopt);
}

TEST(SpeedtestConfig, AcceptsTheWholeRangeOfEveryField) {
    // The u32 and u64 maxima, zeros, empty names and URLs, and spaces around the array are all
    // accepted.
    const auto config =
        read_speedtest_config(R"( [[["", "", [[0, ""], [18446744073709551615, "x"]], "u"]],)"
                              R"( 4294967295, 0, 0, 0, 0, 0] )");
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(config->ping_count, 4294967295u);
    EXPECT_EQ(config->providers.at(0).download_urls.at(1).bytes, 18446744073709551615u);

    const auto empty = read_speedtest_config(R"({"providers":[],"ping_count":0,)"
                                             R"("ping_timeout_ms":0,"download_timeout_ms":0,)"
                                             R"("upload_timeout_ms":0,)"
                                             R"("min_test_duration_secs":0,)"
                                             R"("progress_interval_ms":0})");
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_TRUE(empty->providers.empty());
}

TEST(SpeedtestConfig, AnIntegerBeyondU64CountsAsFloatingPoint) {
    // 2^64 does not fit a u64, so it is read as a floating-point number and rejected for its type.
    // Only the start and end of the message are checked, leaving the printed number open.
    const auto config = read_speedtest_config(R"({"ping_count":18446744073709551616})");
    ASSERT_FALSE(config.has_value());
    EXPECT_TRUE(config.error().starts_with("Invalid config: invalid type: floating point `"))
        << config.error();
    EXPECT_TRUE(config.error().ends_with("`, expected u32 at line 1 column 34")) << config.error();
}

TEST(SpeedtestConfig, SkipsUnknownMembersOfAnyDepthAndRepetition) {
    // 600 nested levels inside an unknown member are skipped. The unknown key "extra" may repeat,
    // unlike a known field, and "Ping_Count" with a string value is unknown and ignored. substr(1)
    // drops with_provider's opening brace so that its members join this object.
    std::string deep;
    for (int i = 0; i < 600; ++i) {
        deep += R"([{"k":)";
    }
    deep += "null";
    for (int i = 0; i < 600; ++i) {
        deep += "}]";
    }
    const auto text = R"({"extra":)" + deep + R"(,"extra":"again","Ping_Count":"x",)" +
                      with_provider(R"({"name":"a","x":[1,{"y":null}],"ping_url":"b",)"
                                    R"("download_urls":[{"bytes":1,"url":"c","z":{}}]})")
                          .substr(1);
    const auto config = read_speedtest_config(text);
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(config->providers.at(0).download_urls.at(0).url, "c");
}

struct FaultCase {
    std::string name;
    std::string text;
    std::string error;
};

class SpeedtestConfigFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SpeedtestConfigFault, AnswersTheReadersMessageAndPosition) {
    const auto config = read_speedtest_config(GetParam().text);
    ASSERT_FALSE(config.has_value());
    // The expected text is compared in full, after the "Invalid config: " prefix.
    EXPECT_EQ(config.error(), "Invalid config: " + GetParam().error);
}

// The six number fields, used to build the Trailing case.
const std::string all_numbers = R"("ping_count":1,"ping_timeout_ms":2,"download_timeout_ms":3,)"
                                R"("upload_timeout_ms":4,"min_test_duration_secs":5,)"
                                R"("progress_interval_ms":6)";

// Columns are counted from 1 at the character where reading stopped, so {"providers":null} fails
// at 17, the last letter of null. Empty text gives column 0. Missing fields are reported at the
// closing brace, and the first missing one is named in declared order. A bad value is reported
// before any missing field. 3e0 is shown as 3.0. A fifth provider element counts as trailing
// characters.
INSTANTIATE_TEST_SUITE_P(
    Texts, SpeedtestConfigFault,
    ::testing::Values(
        FaultCase{"Empty", "", "EOF while parsing a value at line 1 column 0"},
        FaultCase{"Blank", " \n ", "EOF while parsing a value at line 2 column 1"},
        FaultCase{"EmptyArray", "[]",
                  "invalid length 0, expected struct SpeedtestConfig with 7 elements at line 1 "
                  "column 2"},
        FaultCase{"EmptyObject", "{}", "missing field `providers` at line 1 column 2"},
        FaultCase{"Null", "null",
                  "invalid type: null, expected struct SpeedtestConfig at line 1 "
                  "column 4"},
        FaultCase{
            "String", R"("{}")",
            "invalid type: string \"{}\", expected struct SpeedtestConfig at line 1 column 4"},
        FaultCase{"Number", " 5",
                  "invalid type: integer `5`, expected struct SpeedtestConfig at "
                  "line 1 column 2"},
        FaultCase{"Trailing", "{\"providers\":[]," + all_numbers + "} {}",
                  "trailing characters at line 1 column 151"},
        FaultCase{"ProvidersAsMap", R"({"providers":{}})",
                  "invalid type: map, expected a sequence at line 1 column 13"},
        FaultCase{"ProvidersAsNull", R"({"providers":null})",
                  "invalid type: null, expected a sequence at line 1 column 17"},
        FaultCase{"FirstMissingInDeclaredOrder",
                  R"({"providers":[],"ping_timeout_ms":2,"download_timeout_ms":3,)"
                  R"("upload_timeout_ms":4,"min_test_duration_secs":5})",
                  "missing field `ping_count` at line 1 column 109"},
        FaultCase{"ValueFaultBeforeMissingField", R"({"ping_count":-1})",
                  "invalid value: integer `-1`, expected u32 at line 1 column 16"},
        FaultCase{"CapitalisedKeyIsUnknown",
                  R"({"providers":[],"Ping_Count":1,"ping_timeout_ms":2,"download_timeout_ms":3,)"
                  R"("upload_timeout_ms":4,"min_test_duration_secs":5,"progress_interval_ms":6})",
                  "missing field `ping_count` at line 1 column 149"},
        FaultCase{"DuplicateEqualValues", R"({"ping_count":3,"ping_count":3})",
                  "duplicate field `ping_count` at line 1 column 28"},
        FaultCase{"DuplicateAfterNull", with_provider(R"({"upload_url":null, "upload_url":"x"})"),
                  "duplicate field `upload_url` at line 1 column 46"},
        FaultCase{"U32TooLarge", R"({"ping_count":4294967296})",
                  "invalid value: integer `4294967296`, expected u32 at line 1 column 24"},
        FaultCase{"U32Fraction", R"({"ping_count":3.0})",
                  "invalid type: floating point `3.0`, expected u32 at line 1 column 17"},
        FaultCase{"U32Exponent", R"({"ping_count":3e0})",
                  "invalid type: floating point `3.0`, expected u32 at line 1 column 17"},
        FaultCase{"U32String", R"({"ping_count":"3"})",
                  "invalid type: string \"3\", expected u32 at line 1 column 17"},
        FaultCase{"U32Bool", R"({"ping_count":true})",
                  "invalid type: boolean `true`, expected u32 at line 1 column 18"},
        FaultCase{"U64Negative", with_provider(R"(["a","b",[[-1,"u"]],null])"),
                  "invalid value: integer `-1`, expected u64 at line 1 column 27"},
        FaultCase{"ProviderShort", with_provider(R"(["a","b",[]])"),
                  "invalid length 3, expected struct Provider with 4 elements at line 1 column 26"},
        FaultCase{"ProviderLong", with_provider(R"(["a","b",[],null,1])"),
                  "trailing characters at line 1 column 32"},
        FaultCase{"ProviderAsString", with_provider(R"("a")"),
                  "invalid type: string \"a\", expected struct Provider at line 1 column 17"},
        FaultCase{"DownloadSizeShort", with_provider(R"(["a","b",[[1]],null])"),
                  "invalid length 1, expected struct DownloadSize with 2 elements at line 1 "
                  "column 27"},
        FaultCase{"NameAsNumber", with_provider(R"({"name":1})"),
                  "invalid type: integer `1`, expected a string at line 1 column 23"},
        FaultCase{"ProviderMissingName", with_provider(R"({"ping_url":"b","download_urls":[]})"),
                  "missing field `name` at line 1 column 49"},
        FaultCase{"SyntaxInsideUnknownMember", R"({"x":[1,}]})",
                  "expected value at line 1 column 9"},
        FaultCase{"TrailingComma", R"({"providers":[],})", "trailing comma at line 1 column 17"},
        FaultCase{"UnclosedObject", R"({"providers":[])",
                  "EOF while parsing an object at line 1 column 15"},
        FaultCase{"KeyNotString", R"({1:2})", "key must be a string at line 1 column 2"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zuvo::speedtest

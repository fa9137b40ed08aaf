/*
 * read_crash_reporting_setting returns false only when the file is strictly valid JSON whose top
 * level is an object with exactly one crash_reporting key set to the literal false, or a
 * one-element array holding false. Anything else enables reporting. That includes a missing file,
 * a folder, a byte order mark, comments, trailing commas, duplicate keys, invalid UTF-8 anywhere
 * and trailing text. Trailing white space and line ends are allowed. Each case writes its content
 * to one temporary file and checks the result.
 */
#include "shell/src/lib/settings_file.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

struct SettingsCase {
    const char* name;
    std::string content;
    bool expected;
};

class CrashReportingSetting : public testing::TestWithParam<SettingsCase> {
  protected:
    // Every case uses this path, and TearDown deletes it, so each case starts from its own
    // content.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("zuvo-settings-" + std::to_string(::getpid()) + ".json");
    void TearDown() override { std::filesystem::remove(path); }
};

TEST_P(CrashReportingSetting, ReadsTheSwitchLeaningTowardsReporting) {
    // Binary mode writes "\r\n" and NUL bytes unchanged.
    std::ofstream(path, std::ios::binary) << GetParam().content;
    EXPECT_EQ(zuvo::shell::read_crash_reporting_setting(path), GetParam().expected);
}

// For example, nested(2, "") gives "[[]]".
std::string nested(int depth, const std::string& inner) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// In the nesting cases, the outer object plus 126 arrays nest 127 deep, and the file is still
// read. One more array makes 128, and the whole file is rejected, so reporting stays on.
INSTANTIATE_TEST_SUITE_P(
    Files, CrashReportingSetting,
    testing::Values(
        SettingsCase{"empty_file", "", true}, SettingsCase{"only_white_space", " \n\t", true},
        SettingsCase{"empty_object", "{}", true},
        SettingsCase{"false", R"({"crash_reporting":false})", false},
        SettingsCase{"true", R"({"crash_reporting":true})", true},
        SettingsCase{"false_beside_other_keys",
                     R"({"a":{"b":[1,2.5,null,"x"]},"crash_reporting":false,"z":-3e4})", false},
        SettingsCase{"string_false", R"({"crash_reporting":"false"})", true},
        SettingsCase{"zero", R"({"crash_reporting":0})", true},
        SettingsCase{"null", R"({"crash_reporting":null})", true},
        SettingsCase{"object_value", R"({"crash_reporting":{}})", true},
        SettingsCase{"twice_false", R"({"crash_reporting":false,"crash_reporting":false})", true},
        SettingsCase{"upper_case_key", R"({"Crash_reporting":false})", true},
        SettingsCase{"nested_key_ignored", R"({"x":{"crash_reporting":false}})", true},
        SettingsCase{"trailing_garbage", R"({"crash_reporting":false}x)", true},
        SettingsCase{"trailing_second_value", R"({"crash_reporting":false}{})", true},
        SettingsCase{"trailing_line_ends", "{\"crash_reporting\":false}\r\n\n ", false},
        SettingsCase{"trailing_comma", R"({"crash_reporting":false,})", true},
        SettingsCase{"comment", "{\"crash_reporting\":false /* no */}", true},
        SettingsCase{"byte_order_mark", "\xEF\xBB\xBF{\"crash_reporting\":false}", true},
        SettingsCase{"utf16", std::string("\xFF\xFE{\0\"\0c\0}\0", 10), true},
        SettingsCase{"invalid_utf8_in_other_key", "{\"a\":\"\xC3\x28\",\"crash_reporting\":false}",
                     true},
        SettingsCase{"array_false", "[false]", false}, SettingsCase{"array_true", "[true]", true},
        SettingsCase{"empty_array", "[]", true},
        SettingsCase{"array_two_elements", "[false,false]", true},
        SettingsCase{"array_string", R"(["false"])", true},
        SettingsCase{"top_level_false", "false", true},
        SettingsCase{"top_level_string", R"("crash_reporting")", true},
        SettingsCase{"half_written", R"({"crash_reporting":fal)", true},
        SettingsCase{"nesting_at_limit", R"({"crash_reporting":false,"x":)" + nested(126, "") + "}",
                     false},
        SettingsCase{"nesting_over_limit",
                     R"({"crash_reporting":false,"x":)" + nested(127, "") + "}", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be opened counts as no choice, so reporting stays on.
TEST(CrashReportingSettingFile, MissingFileAllowsReporting) {
    EXPECT_TRUE(zuvo::shell::read_crash_reporting_setting("/nonexistent/zuvo/settings.json"));
}

TEST(CrashReportingSettingFile, FolderInsteadOfFileAllowsReporting) {
    EXPECT_TRUE(zuvo::shell::read_crash_reporting_setting(std::filesystem::temp_directory_path()));
}

} // namespace

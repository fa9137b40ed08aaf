/*
 * Tests the semantic-version parser and its two orderings: compare_precedence, which ignores build
 * metadata, and the full operator<=>, which breaks precedence ties by build metadata. The ordering
 * tests list versions in ascending order and check every pair of them. The parse tests check that
 * well-formed texts split into their parts, and that malformed ones are refused with an error text
 * starting "Invalid semantic version".
 */
#include "common/util/semver.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// On bad input this records a test failure with the parser's error, then returns a
// default-constructed SemVer so the calling test keeps running.
zuvo::SemVer parsed(std::string_view text) {
    auto version = zuvo::parse_semver(text);
    EXPECT_TRUE(version.has_value()) << text << ": " << version.error();
    return version.value_or(zuvo::SemVer{});
}

// Each list is in strictly ascending order.
void expect_ascending(const std::vector<std::string>& texts, bool by_precedence) {
    // Every ordered pair is checked, including a version against itself. Four entries give sixteen
    // comparisons, and each must agree with how the two indices compare: equal, less or greater.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = 0; j < texts.size(); ++j) {
            const auto a = parsed(texts[i]);
            const auto b = parsed(texts[j]);
            // With by_precedence the build metadata is ignored; without it the full ordering
            // decides.
            const auto order = by_precedence ? zuvo::compare_precedence(a, b) : a <=> b;
            EXPECT_EQ(order, i <=> j) << texts[i] << " vs " << texts[j];
        }
    }
}

TEST(SemVerPrecedence, FollowsTheStandardsExamples) {
    expect_ascending({"1.0.0", "2.0.0", "2.1.0", "2.1.1"}, true);
    expect_ascending({"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                      "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"},
                     true);
}

TEST(SemVerPrecedence, ComparesNumbersNumerically) {
    expect_ascending({"0.8.9", "0.9.0", "0.10.0", "1.0.0", "10.0.0"}, true);
    // The 23-digit identifier does not fit in 64 bits, yet it still sorts after 10 and before the
    // alphanumeric "a".
    expect_ascending({"1.0.0-2", "1.0.0-10", "1.0.0-99999999999999999999999", "1.0.0-a"}, true);
    // Alphanumeric identifiers compare by ASCII. "a" precedes "a.b" because it has fewer fields,
    // "a.b" precedes "a-b" because "a" is shorter than "a-b", and "-" sorts before letters.
    expect_ascending({"1.0.0-a", "1.0.0-a.b", "1.0.0-a-b", "1.0.0-aa", "1.0.0-b", "1.0.0-ba"},
                     false);
    // Uppercase letters sort before lowercase ones, as in ASCII.
    expect_ascending({"1.0.0-A", "1.0.0-Z", "1.0.0-a", "1.0.0-z"}, false);
}

TEST(SemVerPrecedence, IgnoresBuildMetadata) {
    EXPECT_EQ(zuvo::compare_precedence(parsed("0.9.0"), parsed("0.9.0+build5")),
              std::strong_ordering::equal);
    EXPECT_EQ(zuvo::compare_precedence(parsed("1.0.0-rc.1+a"), parsed("1.0.0-rc.1+b")),
              std::strong_ordering::equal);
}

TEST(SemVerOrder, BreaksPrecedenceTiesByBuildMetadata) {
    // In this list a version with no build sorts first, "01" lands between "1" and "2", and
    // numeric identifiers come before alphanumeric ones.
    expect_ascending({"0.9.0", "0.9.0+1", "0.9.0+01", "0.9.0+2", "0.9.0+10", "0.9.0+a", "0.9.0+a.1",
                      "0.9.0+a.b", "0.9.0+build5"},
                     false);
    // Build metadata never outweighs precedence.
    expect_ascending({"0.9.0-rc.1+zzz", "0.9.0", "0.9.1+0"}, false);
}

// These use the full ordering, so a build suffix makes "0.9.0+build5" greater than "0.9.0".
TEST(SemVerOrder, DaemonVersionsAgainstTheApplications) {
    const auto app = parsed("0.9.0");
    EXPECT_LT(parsed("0.8.9"), app);
    EXPECT_LT(parsed("0.9.0-rc.1"), app);
    EXPECT_GT(parsed("0.10.0"), app);
    EXPECT_GT(parsed("0.9.0+build5"), app);
    EXPECT_EQ(parsed("0.9.0"), app);
}

TEST(SemVerParse, SplitsTheParts) {
    // "x-y" stays one identifier, and the build identifier "007" keeps its leading zeros as text.
    const auto version = parsed("1.22.333-rc.1.x-y+build.007");
    EXPECT_EQ(version.major, 1u);
    EXPECT_EQ(version.minor, 22u);
    EXPECT_EQ(version.patch, 333u);
    EXPECT_EQ(version.pre_release, (std::vector<std::string>{"rc", "1", "x-y"}));
    EXPECT_EQ(version.build, (std::vector<std::string>{"build", "007"}));
}

class SemVerValid : public testing::TestWithParam<const char*> {};

TEST_P(SemVerValid, Parses) {
    EXPECT_TRUE(zuvo::parse_semver(GetParam()).has_value());
}

// "1.2.3--" has the single pre-release identifier "-". The last text's major is the largest 64-bit
// unsigned value.
INSTANTIATE_TEST_SUITE_P(Texts, SemVerValid,
                         testing::Values("0.0.0", "0.9.0", "1.2.3-0", "1.2.3-0a", "1.2.3--",
                                         "1.2.3+001", "1.2.3-rc.1+build.001",
                                         "1.2.3----RC-SNAPSHOT.12.9.1--.12+788",
                                         "18446744073709551615.0.0"));

class SemVerInvalid : public testing::TestWithParam<const char*> {};

TEST_P(SemVerInvalid, IsRefused) {
    const auto result = zuvo::parse_semver(GetParam());
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("Invalid semantic version")) << result.error();
}

// These cover missing or extra parts, surrounding spaces and prefixes, and leading zeros in
// numbers. They also cover empty identifiers, characters outside the allowed set including
// non-ASCII bytes, and a major one past the largest 64-bit value.
INSTANTIATE_TEST_SUITE_P(Texts, SemVerInvalid,
                         testing::Values("", "0.9", "1", "1.2.3.4", "v0.9.0", " 0.9.0", "0.9.0 ",
                                         "01.2.3", "1.02.3", "1.2.03", "1.2.3-01", "1.2.3-",
                                         "1.2.3+", "1.2.3-a..b", "1.2.3-a.", "1.2.3+a..b",
                                         "1.2.3-a_b", "1.2.3+a+b", "1.2.-3", "-1.2.3", "+1.2.3",
                                         "1.2.3-\xce\xb1", "18446744073709551616.0.0", "1..3",
                                         "a.b.c"));

} // namespace

/*
 * Checks two steps of reaching the daemon: pipe_name_for turns a caller's path into a pipe name,
 * and PipeDirectory::socket_path turns that name into a Unix socket path inside a folder. Name
 * cases are table-driven, and refusals are checked by their exact system texts.
 */
#include "zuvo-transport/src/platform/pipe_directory.hpp"
#include "zuvo-transport/src/platform/pipe_name.hpp"

#include <gtest/gtest.h>

namespace zuvo::transport {
namespace {

struct NameCase {
    std::string name;
    std::string path;
    std::string pipe_name;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class PipeName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PipeName, FollowsThePrefixRule) {
    auto name = pipe_name_for(GetParam().path);
    ASSERT_TRUE(name.has_value()) << name.error().display();
    EXPECT_EQ(*name, GetParam().pipe_name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PipeName,
    ::testing::Values(
        NameCase{"PrefixedIsUnchanged", R"(\\.\pipe\zuvo-daemon_daemon_sock)",
                 R"(\\.\pipe\zuvo-daemon_daemon_sock)"},
        NameCase{"PrefixedKeepsLaterSeparators", R"(\\.\pipe\a\b/c)", R"(\\.\pipe\a\b/c)"},
        NameCase{"BareNameGetsThePrefix", "zuvo-daemon_daemon_sock",
                 R"(\\.\pipe\zuvo-daemon_daemon_sock)"},
        NameCase{"SeparatorsAreRemoved", R"(a/b\c)", R"(\\.\pipe\abc)"},
        NameCase{"CapitalPrefixDoesNotMatch", R"(\\.\PIPE\zuvo)", R"(\\.\pipe\.PIPEzuvo)"},
        NameCase{"EmptyPath", "", R"(\\.\pipe\)"},
        NameCase{"Unicode", "zuvo-ü", R"(\\.\pipe\zuvo-ü)"}),
    [](const auto& info) { return info.param.name; });

TEST(PipeName, InvalidUtf8IsAnInvalidPath) {
    // 0xFF never occurs in UTF-8, so no name is built.
    auto name = pipe_name_for("zuvo\xff");
    ASSERT_FALSE(name.has_value());
    EXPECT_EQ(name.error(), (TransportError{TransportError::Io{"Invalid path"}}));
    EXPECT_EQ(name.error().display(), "I/O error: Invalid path");
}

TEST(PipeDirectory, DefaultsToTheBuildSetting) {
    EXPECT_FALSE(PipeDirectory{}.directory().empty());
}

TEST(PipeDirectory, MapsThePipeNameToASocketInTheDirectory) {
    const PipeDirectory directory("/tmp/pipes");
    auto path = directory.socket_path(R"(\\.\pipe\zuvo-daemon_daemon_sock)");
    ASSERT_TRUE(path.has_value()) << path.error().display();
    EXPECT_EQ(*path, "/tmp/pipes/zuvo-daemon_daemon_sock");
    // Only the prefix is stripped; a later backslash stays in the file name.
    EXPECT_EQ(*directory.socket_path(R"(\\.\pipe\a\b)"), "/tmp/pipes/a\\b");
}

TEST(PipeDirectory, RefusesNamesThatLeaveTheDirectory) {
    const PipeDirectory directory("/tmp/pipes");
    // None of these names a plain entry inside the directory, and each gets the EINVAL text.
    for (std::string name : {R"(\\.\pipe\)", R"(\\.\pipe\.)", R"(\\.\pipe\..)",
                             R"(\\.\pipe\../etc/passwd)", R"(\\.\pipe\a/b)"}) {
        auto path = directory.socket_path(name);
        ASSERT_FALSE(path.has_value()) << name;
        EXPECT_EQ(path.error().display(), "I/O error: Invalid argument (os error 22)");
    }
}

TEST(PipeDirectory, RefusesAPathTooLongForASocket) {
    // /tmp/ plus 120 characters already exceeds Linux's 108-byte sun_path.
    const PipeDirectory directory("/tmp/" + std::string(120, 'd'));
    auto path = directory.socket_path(R"(\\.\pipe\x)");
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error().display(), "I/O error: File name too long (os error 36)");
}

} // namespace
} // namespace zuvo::transport

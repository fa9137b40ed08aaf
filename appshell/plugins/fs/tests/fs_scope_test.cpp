// The scope's patterns on plain paths: nothing on disk but the scope's folder is looked at.
#include "appshell/plugins/fs/fs_scope.hpp"
#include "appshell/plugins/fs/tests/temp_tree.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace appshell {
namespace {

namespace fs = std::filesystem;

// One row of the table: patterns to allow and to deny, a path below a fresh tree, and what the
// scope must make of it.
struct PatternCase {
    const char* name;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    const char* path;     // under the test folder, whose tmp/ is $TEMP
    const char* relative; // what the scope admits below tmp/, or null for a refusal
};

class ScopePatterns : public ::testing::TestWithParam<PatternCase> {};

// The row's path is joined to the root as plain text, without normalising, so a refusal must name
// exactly that text in its message.
TEST_P(ScopePatterns, AdmitPathsBelowTheirFolderOnly) {
    const auto& c = GetParam();
    testing::TempTree tree;
    tree.folder("tmp");
    // Only the temp variable is bound, so a pattern using any other variable, such as $LOCALDATA,
    // has no folder here.
    const FileScope scope({c.allow, c.deny}, {.temp = tree / "tmp"});
    const std::string path = tree.root().string() + "/" + c.path;
    auto admitted = scope.admit(path);
    if (c.relative == nullptr) {
        // The streamed text is evaluated only when the assertion fails, that is when a value was
        // admitted, so full() shows what got through.
        ASSERT_FALSE(admitted) << admitted->full();
        EXPECT_EQ(admitted.error(), "path not allowed on the configured file scope: " + path);
        return;
    }
    ASSERT_TRUE(admitted) << admitted.error();
    // DotsFirst shows that dots are taken out before matching: tmp/a/../b is admitted as "b" below
    // tmp.
    EXPECT_EQ(*admitted, (ScopedPath{tree / "tmp", c.relative}));
    // An admitted path must pass admits() too, so admit and admits agree on it.
    EXPECT_TRUE(scope.admits(*admitted));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScopePatterns,
    ::testing::Values(
        PatternCase{"FolderItself", {"$TEMP"}, {}, "tmp", ""},
        PatternCase{"FolderItselfOnly", {"$TEMP"}, {}, "tmp/a", nullptr},
        PatternCase{"Everything", {"$TEMP/*"}, {}, "tmp/a/b/c.txt", "a/b/c.txt"},
        PatternCase{"EverythingBelowOnly", {"$TEMP/*"}, {}, "tmp", nullptr},
        PatternCase{"DotsFirst", {"$TEMP/*"}, {}, "tmp/a/../b", "b"},
        PatternCase{"OneCharacter", {"$TEMP/a?c"}, {}, "tmp/abc", "abc"},
        PatternCase{"OneCharacterNotTwo", {"$TEMP/a?c"}, {}, "tmp/abbc", nullptr},
        PatternCase{"NotASiblingFolder", {"$TEMP*"}, {}, "tmp-lookalike/x", nullptr},
        PatternCase{"NotASiblingFolderByItsName", {"$TEMP/*"}, {}, "tmp-lookalike", nullptr},
        PatternCase{"DenyWins", {"$TEMP/*"}, {"$TEMP/secret/*"}, "tmp/secret/x", nullptr},
        PatternCase{"DenyOnlyWhatItMatches", {"$TEMP/*"}, {"$TEMP/secret/*"}, "tmp/other", "other"},
        PatternCase{"NoSharedDataFolder", {"$LOCALDATA", "$LOCALDATA/*"}, {}, "tmp/a", nullptr},
        PatternCase{"AnotherVariable", {"$TEMPER/*"}, {}, "tmp/a", nullptr},
        PatternCase{"NoVariable", {"/*"}, {}, "tmp/a", nullptr},
        PatternCase{"NoPatterns", {}, {}, "tmp/a", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Patterns that would admit the path admit nothing when the folder does not exist or no temp
// folder is given.
TEST(FileScope, AdmitsNothingWithoutItsFolder) {
    testing::TempTree tree;
    const FileScope missing({{"$TEMP", "$TEMP/*"}}, {.temp = tree / "none"});
    EXPECT_FALSE(missing.admit((tree / "none/a").string()));
    const FileScope unset({{"$TEMP", "$TEMP/*"}}, {});
    EXPECT_FALSE(unset.admit("/tmp/a"));
}

} // namespace
} // namespace appshell

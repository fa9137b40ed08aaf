/*
 * Table tests of the lexical path helpers: OnePath runs the four single-path helpers on one input,
 * and ManyPaths runs join_paths and resolve_paths on one part list, resolving against /work. Two
 * single tests pin the suffix rule of path_basename and what counts as absolute.
 */
#include "appshell/plugins/path/path_text.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace appshell;

// One input and the expected result of each single-path helper.
struct Single {
    const char* path;
    const char* normal;
    const char* basename;
    const char* dirname;
    const char* extname;
};

class OnePath : public ::testing::TestWithParam<Single> {};

TEST_P(OnePath, SplitsAndNormalisesLexically) {
    const auto& c = GetParam();
    EXPECT_EQ(normalize_path(c.path), c.normal) << c.path;
    EXPECT_EQ(path_basename(c.path), c.basename) << c.path;
    // dirname is textual and keeps . and .. parts, e.g. /a/./b/../c gives /a/./b/..; only
    // normalize_path resolves them.
    EXPECT_EQ(path_dirname(c.path), c.dirname) << c.path;
    EXPECT_EQ(path_extname(c.path), c.extname) << c.path;
}

// //a//b//c.tar.gz keeps its doubled slashes in dirname and gives only the last extension, gz;
// a/.. normalises to "." yet its basename is ".."; at the root, /../../x normalises to /x.
INSTANTIATE_TEST_SUITE_P(
    Paths, OnePath,
    ::testing::Values(Single{"/tmp/zuvo_installer_lang.txt", "/tmp/zuvo_installer_lang.txt",
                             "zuvo_installer_lang.txt", "/tmp", "txt"},
                      Single{"", ".", "", ".", ""}, Single{"/", "/", "", "/", ""},
                      Single{"a", "a", "a", ".", ""}, Single{"a/b/", "a/b", "b", "a", ""},
                      Single{"//a//b//c.tar.gz", "/a/b/c.tar.gz", "c.tar.gz", "//a//b", "gz"},
                      Single{"/a/./b/../c", "/a/c", "c", "/a/./b/..", ""},
                      Single{"/../../x", "/x", "x", "/../..", ""},
                      Single{"../a/../../b", "../../b", "b", "../a/../..", ""},
                      Single{"a/..", ".", "..", "a", ""},
                      Single{"/home/u/.profile", "/home/u/.profile", ".profile", "/home/u", ""},
                      Single{"/x/file.", "/x/file.", "file.", "/x", ""},
                      Single{"/x", "/x", "x", "/", ""}));

struct Parts {
    std::vector<std::string> parts;
    const char* joined;
    const char* resolved; // against /work
};

class ManyPaths : public ::testing::TestWithParam<Parts> {};

TEST_P(ManyPaths, JoinAndResolve) {
    EXPECT_EQ(join_paths(GetParam().parts), GetParam().joined);
    // The same parts show the contrast: join never restarts at an absolute part, resolve does.
    EXPECT_EQ(resolve_paths(GetParam().parts, "/work"), GetParam().resolved);
}

// {x, .., ..} resolves to / because x/../.. cancels back through /work; {} or only empty parts
// join to "." but resolve to the base.
INSTANTIATE_TEST_SUITE_P(Paths, ManyPaths,
                         ::testing::Values(Parts{{"/tmp", "zuvo_installer_lang.txt"},
                                                 "/tmp/zuvo_installer_lang.txt",
                                                 "/tmp/zuvo_installer_lang.txt"},
                                           Parts{{}, ".", "/work"}, Parts{{"", ""}, ".", "/work"},
                                           Parts{{"a", "", "b"}, "a/b", "/work/a/b"},
                                           Parts{{"/a", "/b"}, "/a/b", "/b"},
                                           Parts{{"/a", "../..", "c"}, "/c", "/c"},
                                           Parts{{"a/", "/b/"}, "a/b", "/b"},
                                           Parts{{"x", "..", ".."}, "..", "/"}));

TEST(Basename, DropsAMatchingSuffixOnlyWhenSomethingRemains) {
    EXPECT_EQ(path_basename("/a/file.txt", ".txt"), "file");
    // The suffix is kept when the name is no longer than it.
    EXPECT_EQ(path_basename("/a/.txt", ".txt"), ".txt");
    EXPECT_EQ(path_basename("/a/file.txt", ".md"), "file.txt");
}

TEST(IsAbsolute, OnlyARootedPath) {
    EXPECT_TRUE(path_is_absolute("/"));
    EXPECT_TRUE(path_is_absolute("/a"));
    EXPECT_FALSE(path_is_absolute("a/b"));
    EXPECT_FALSE(path_is_absolute(""));
    // A drive-letter path is relative here, since only a leading '/' counts.
    EXPECT_FALSE(path_is_absolute("C:\\x"));
}

} // namespace

/*
 * Checks resolve_path against real links on disk. Each test builds a tree holding a file, absolute
 * and relative links, a chain of links, a link to its own parent, a dangling link and a two-link
 * loop. It then compares each result, relative to the tree root, or the error text. Links are
 * followed component by component, and a missing tail is resolved through its existing parent. A
 * final link can be kept, while loops, non-folders in the middle and relative input are refused.
 */
#include "appshell/plugins/fs/path_resolution.hpp"
#include "appshell/plugins/fs/tests/temp_tree.hpp"

#include <gtest/gtest.h>

namespace appshell {
namespace {

class ResolvePath : public ::testing::Test {
  protected:
    // Every test gets a fresh copy of this tree, because the fixture is built again for each one.
    ResolvePath() {
        tree.file("real/dir/file.txt", "x");
        tree.link("abs-link", tree / "real/dir");
        tree.link("rel-link", "real/dir");
        // The target ".." is read from the link's own folder real/dir, so up leads to real.
        tree.link("real/dir/up", "..");
        tree.link("chain", "abs-link");
        // The parent real/none does not exist, so only the link itself is on disk.
        tree.link("dangling", "real/none/new.txt");
        tree.link("loop-a", "loop-b");
        tree.link("loop-b", "loop-a");
    }
    // The tree root is joined as text, and success or failure comes back as one string, so each
    // expectation is a single comparison.
    std::string resolve(const std::string& relative, LastLink last = LastLink::follow) {
        auto resolved = resolve_path(tree.root().string() + "/" + relative, last);
        if (!resolved) {
            return "error: " + resolved.error();
        }
        return resolved->lexically_relative(tree.root()).string();
    }
    testing::TempTree tree;
};

TEST_F(ResolvePath, WalksDotsAndLinksComponentByComponent) {
    EXPECT_EQ(resolve("real/./dir//file.txt"), "real/dir/file.txt");
    EXPECT_EQ(resolve("abs-link/file.txt"), "real/dir/file.txt");
    EXPECT_EQ(resolve("rel-link/file.txt"), "real/dir/file.txt");
    EXPECT_EQ(resolve("chain/file.txt"), "real/dir/file.txt");
    // ".." steps back from where the link led, not from the link's own folder.
    EXPECT_EQ(resolve("abs-link/../dir/file.txt"), "real/dir/file.txt");
    // The link up leads to real, so up/dir ends at real/dir again.
    EXPECT_EQ(resolve("real/dir/up/dir"), "real/dir");
}

TEST_F(ResolvePath, ResolvesThroughTheExistingParentOfAMissingPath) {
    EXPECT_EQ(resolve("abs-link/new/deeper.txt"), "real/dir/new/deeper.txt");
    EXPECT_EQ(resolve("abs-link/new/../other.txt"), "real/dir/other.txt");
    // A dangling link leads where it points, though nothing is there yet.
    EXPECT_EQ(resolve("dangling"), "real/none/new.txt");
}

TEST_F(ResolvePath, KeepsALastLinkWhenAskedTo) {
    EXPECT_EQ(resolve("abs-link", LastLink::keep), "abs-link");
    // Only the last component is kept as a link: rel-link in the middle is still followed to
    // real/dir, where up is kept.
    EXPECT_EQ(resolve("rel-link/up", LastLink::keep), "real/dir/up");
    EXPECT_EQ(resolve("abs-link", LastLink::follow), "real/dir");
}

TEST_F(ResolvePath, RefusesLoopsAndRelativePaths) {
    // The operating system's message for the loop is passed through, after the full path that was
    // asked for.
    EXPECT_EQ(resolve("loop-a/x"), "error: failed to resolve " + (tree / "loop-a/x").string() +
                                       ": Too many levels of symbolic links (os error 40)");
    auto relative = resolve_path("real/dir", LastLink::follow);
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error(), "path must be absolute: real/dir");
}

TEST_F(ResolvePath, ANonFolderInTheMiddleFails) {
    EXPECT_EQ(resolve("real/dir/file.txt/x"), "error: failed to resolve " +
                                                  (tree / "real/dir/file.txt/x").string() +
                                                  ": Not a directory (os error 20)");
}

} // namespace
} // namespace appshell

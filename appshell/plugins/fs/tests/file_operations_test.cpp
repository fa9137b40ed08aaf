// The operations themselves, given paths as if a link had been swapped in after the check.
#include "appshell/plugins/fs/file_operations.hpp"
#include "appshell/plugins/fs/tests/temp_tree.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace appshell {
namespace {

TEST(FileOperations, ReadsAndWritesFollowNoLinkOnTheWay) {
    testing::TempTree tree;
    tree.file("scope/file.txt", "inside");
    tree.folder("outside");
    tree.link("scope/swapped", tree / "outside");
    tree.link("scope/last", tree / "outside/target.txt");

    auto read = read_whole_file(tree / "scope/swapped/../file.txt", "shown");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(),
              "failed to read shown: Too many levels of symbolic links (os error 40)");
    for (const char* path : {"scope/swapped/planted.txt", "scope/last"}) {
        auto written = write_whole_file(tree / path, "shown", "planted");
        ASSERT_FALSE(written) << path;
        EXPECT_EQ(written.error(),
                  "failed to write shown: Too many levels of symbolic links (os error 40)");
    }
    EXPECT_TRUE(fs::is_empty(tree / "outside"));
    EXPECT_EQ(read_whole_file(tree / "scope/file.txt", "shown").value_or(""), "inside");
}

TEST(FileOperations, APipeIsNeitherReadNorWrittenAndHoldsNothingUp) {
    testing::TempTree tree;
    ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0600), 0);
    auto read = read_whole_file(tree / "pipe", "pipe");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "failed to read pipe: not a regular file");
    // Without a reader the open itself fails.
    auto written = write_whole_file(tree / "pipe", "pipe", "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "failed to write pipe: No such device or address (os error 6)");
}

TEST(FileOperations, FoldersAreNotReadAsFiles) {
    testing::TempTree tree;
    tree.folder("folder");
    auto read = read_whole_file(tree / "folder", "folder");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "failed to read folder: Is a directory (os error 21)");
}

} // namespace
} // namespace appshell

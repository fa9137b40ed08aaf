// The operations themselves on real folders; a link already in place stands for one swapped in
// after the scope check.
#include "appshell/plugins/fs/file_operations.hpp"
#include "appshell/plugins/fs/plain_path.hpp"
#include "appshell/plugins/fs/tests/temp_tree.hpp"
#include "common/json/reader.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace appshell {
namespace {

namespace fs = std::filesystem;
namespace json = zuvo::json;

// A path below the test folder, as the scope hands it on: plain, from the folder down.
ScopedPath at(const testing::TempTree& tree, const std::string& relative) {
    // plain_path on "/" plus the relative text drops "." and "..", and relative_path then strips
    // the leading slash, leaving the test folder as root and the plain rest below it. An empty
    // relative gives an empty rest, which names the test folder itself.
    return {tree.root(), plain_path("/" + relative).value().relative_path()};
}

// Each path meets a link at some component: a folder link in the middle, a last-component link to
// a missing or an existing file outside, and a relative link to a file inside. All of them fail
// alike, so a link is refused even when it stays inside.
TEST(FileOperations, ReadsAndWritesFollowNoLinkOnTheWay) {
    testing::TempTree tree;
    tree.file("scope/file.txt", "inside");
    tree.file("outside/readable.txt", "outside");
    tree.link("scope/swapped", tree / "outside");
    tree.link("scope/last", tree / "outside/target.txt");
    tree.link("scope/last-readable", tree / "outside/readable.txt");
    tree.link("scope/inside", "file.txt");
    // Taken before any attempt so the final comparison covers every read and write below,
    // including a write that would create a missing target.
    const auto before = tree.snapshot("outside");

    for (const char* path :
         {"scope/swapped/readable.txt", "scope/last-readable", "scope/last", "scope/inside"}) {
        auto read = read_whole_file(at(tree, path), "shown");
        ASSERT_FALSE(read) << path;
        EXPECT_EQ(read.error(),
                  "failed to read shown: Too many levels of symbolic links (os error 40)");
    }
    // scope/last leads to a file that does not exist, so a write followed through it would create
    // that file outside.
    for (const char* path : {"scope/swapped/planted.txt", "scope/last", "scope/last-readable"}) {
        auto written = write_whole_file(at(tree, path), "shown", "planted");
        ASSERT_FALSE(written) << path;
        EXPECT_EQ(written.error(),
                  "failed to write shown: Too many levels of symbolic links (os error 40)");
    }
    EXPECT_EQ(tree.snapshot("outside"), before);
    // The real file still reads, so the refusals above come from the links, not from the folder.
    EXPECT_EQ(read_whole_file(at(tree, "scope/file.txt"), "shown").value_or(""), "inside");
}

// A read that waited for a writer would hang this test, so the read must fail on the file's type
// without blocking.
TEST(FileOperations, APipeIsNeitherReadNorWrittenAndHoldsNothingUp) {
    testing::TempTree tree;
    ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0600), 0);
    auto read = read_whole_file(at(tree, "pipe"), "pipe");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "failed to read pipe: not a regular file");
    // Without a reader the open itself fails.
    auto written = write_whole_file(at(tree, "pipe"), "pipe", "x");
    ASSERT_FALSE(written);
    // The system's text for ENXIO, reported because the write's open finds no reader on the pipe.
    EXPECT_EQ(written.error(), "failed to write pipe: No such device or address (os error 6)");
}

// Reading a folder fails with the system's EISDIR text rather than with the "not a regular file"
// text used for the pipe.
TEST(FileOperations, FoldersAreNotReadAsFiles) {
    testing::TempTree tree;
    tree.folder("folder");
    auto read = read_whole_file(at(tree, "folder"), "folder");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "failed to read folder: Is a directory (os error 21)");
}

// The operations that act on a path without opening it as a file.
enum class Operation { exists, stat, lstat, remove, remove_recursive, mkdir, mkdir_recursive };

// What the command answers: "true"/"false" for exists, the record for stat, "null" else.
std::expected<std::string, std::string> run(Operation operation, const ScopedPath& path) {
    // Turns a void success into the command's JSON answer "null" and passes any error on
    // unchanged.
    auto answered =
        [](std::expected<void, std::string> done) -> std::expected<std::string, std::string> {
        if (!done) {
            return std::unexpected(done.error());
        }
        return "null";
    };
    switch (operation) {
    case Operation::exists: {
        auto found = path_exists(path, "shown");
        if (!found) {
            return std::unexpected(found.error());
        }
        return *found ? "true" : "false";
    }
    case Operation::stat:
        // stat and lstat differ only in how a link at the last component is treated: refuse for
        // stat, describe for lstat.
        return stat_json(path, "shown", LastLink::refuse);
    case Operation::lstat:
        return stat_json(path, "shown", LastLink::describe);
    case Operation::remove:
        return answered(remove_path(path, "shown", false));
    case Operation::remove_recursive:
        return answered(remove_path(path, "shown", true));
    case Operation::mkdir:
        return answered(make_directory(path, "shown"));
    case Operation::mkdir_recursive:
        return answered(
            make_directories(path, "shown", FileScope({{"$TEMP/*"}}, {.temp = path.root})));
    }
    // Reached by no listed enumerator; it keeps every path through the function returning a value.
    return std::unexpected("unknown operation");
}

// The error text expected for any link met on the way.
const std::string link_on_the_way = "Too many levels of symbolic links (os error 40)";

struct LinkedFolderCase {
    const char* name;
    Operation operation;
    const char* path; // under the test folder, where scope/swapped leads to outside/
    const char* action;
};

class LinkedFolder : public ::testing::TestWithParam<LinkedFolderCase> {};

// As a link swapped in after the check leaves it: the operation fails as a read does, and
// nothing outside is touched or reported.
TEST_P(LinkedFolder, IsRefusedAndNothingOutsideIsTouched) {
    // The setup lays down a link, scope/swapped, where a swapped-in link would stand after the
    // scope check.
    const auto& c = GetParam();
    testing::TempTree tree;
    tree.folder("scope");
    tree.file("outside/file.txt", "outside");
    tree.file("outside/folder/deep.txt", "deep");
    tree.link("scope/swapped", tree / "outside");
    const auto before = tree.snapshot("outside");

    // at() yields a plain path that passes through the link at scope/swapped.
    auto outcome = run(c.operation, at(tree, c.path));
    // On an unexpected success the streamed value shows what the operation answered.
    ASSERT_FALSE(outcome) << *outcome;
    // Only the verb changes with the operation: "look at", "remove" or "create directory".
    EXPECT_EQ(outcome.error(), fmt::format("failed to {} shown: {}", c.action, link_on_the_way));
    EXPECT_EQ(tree.snapshot("outside"), before);
}

// exists_missing shows that even a name missing below the link gets the link error rather than
// false, so nothing is learned of outside. stat_link_itself shows that stat refuses a link at the
// last component. mkdir_recursive_existing fails although the folder it names already exists
// through the link.
INSTANTIATE_TEST_SUITE_P(
    Table, LinkedFolder,
    ::testing::Values(
        LinkedFolderCase{"exists", Operation::exists, "scope/swapped/file.txt", "look at"},
        LinkedFolderCase{"exists_deeper", Operation::exists, "scope/swapped/folder/deep.txt",
                         "look at"},
        LinkedFolderCase{"exists_missing", Operation::exists, "scope/swapped/none", "look at"},
        LinkedFolderCase{"stat", Operation::stat, "scope/swapped/file.txt", "look at"},
        LinkedFolderCase{"stat_deeper", Operation::stat, "scope/swapped/folder/deep.txt",
                         "look at"},
        LinkedFolderCase{"remove", Operation::remove, "scope/swapped/file.txt", "remove"},
        LinkedFolderCase{"remove_deeper", Operation::remove, "scope/swapped/folder/deep.txt",
                         "remove"},
        LinkedFolderCase{"remove_recursive", Operation::remove_recursive, "scope/swapped/folder",
                         "remove"},
        LinkedFolderCase{"mkdir", Operation::mkdir, "scope/swapped/new", "create directory"},
        LinkedFolderCase{"mkdir_deeper", Operation::mkdir, "scope/swapped/folder/new",
                         "create directory"},
        LinkedFolderCase{"mkdir_recursive", Operation::mkdir_recursive, "scope/swapped/new/newer",
                         "create directory"},
        LinkedFolderCase{"mkdir_recursive_existing", Operation::mkdir_recursive,
                         "scope/swapped/folder", "create directory"},
        LinkedFolderCase{"stat_link_itself", Operation::stat, "scope/swapped", "look at"}),
    [](const auto& info) { return std::string(info.param.name); });

// Links of every kind inside the removed folder: to a folder outside, relative up and out, to a
// file, and dangling.
TEST(FileOperations, ARecursiveRemoveTakesLinksInsideAsLinks) {
    testing::TempTree tree;
    tree.file("outside/file.txt", "outside");
    tree.file("outside/folder/deep.txt", "deep");
    tree.file("scope/cache/a/b.txt", "b");
    tree.folder("scope/cache/a/empty");
    tree.link("scope/cache/a/to-outside", tree / "outside");
    // Relative: from scope/cache it climbs two levels to the test folder, then goes into outside.
    tree.link("scope/cache/up-to-outside", "../../outside");
    tree.link("scope/cache/to-file", tree / "outside/file.txt");
    tree.link("scope/cache/dangling", tree / "outside/none");
    tree.link("scope/to-outside", tree / "outside");
    const auto before = tree.snapshot("outside");

    // Passing requires every link inside to be removed as a link and not descended into, since
    // outside stays unchanged.
    ASSERT_TRUE(remove_path(at(tree, "scope/cache"), "shown", true));
    // symlink_status, so that a leftover dangling link would still count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "scope/cache")));
    // A link named itself goes as a link too, even when asked to recurse.
    ASSERT_TRUE(remove_path(at(tree, "scope/to-outside"), "shown", true));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "scope/to-outside")));
    EXPECT_EQ(tree.snapshot("outside"), before);
    // Nothing of scope is left, so the links named directly and the ones inside were all removed.
    EXPECT_TRUE(fs::is_empty(tree / "scope"));
}

// More entries than one read of the folder returns, removed while the folder is being read.
TEST(FileOperations, ARecursiveRemoveEmptiesFoldersLargerThanOneRead) {
    // 2000 files are split by i % 2 between two subfolders, and long names make each entry larger,
    // so a single read of a folder lists only part of it.
    testing::TempTree tree;
    for (int i = 0; i < 2000; ++i) {
        // {:04} pads the number to four digits, giving names such as
        // entry-with-a-longish-name-0007.
        tree.file(fmt::format("cache/{}/entry-with-a-longish-name-{:04}", i % 2, i), "x");
    }
    ASSERT_TRUE(remove_path(at(tree, "cache"), "shown", true));
    EXPECT_FALSE(fs::exists(tree / "cache"));
}

struct PlainCase {
    const char* name;
    Operation operation;
    const char* path; // under the test folder, unless absolute
    std::expected<std::string, std::string> outcome;
};

class PlainPath : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainPath, AnswersAsTheSystemDoes) {
    const auto& c = GetParam();
    testing::TempTree tree;
    tree.file("file.txt", "file");
    tree.file("full/inner.txt", "inner");
    tree.folder("empty");
    // An absolute case path becomes the root with an empty part below it, as "/" does for
    // exists_root.
    ScopedPath scoped = c.path[0] == '/' ? ScopedPath{c.path, {}} : at(tree, c.path);
    // Taken before the run, since after a remove there is nothing left to look at through the
    // scoped path.
    fs::path path = scoped.full();
    auto outcome = run(c.operation, scoped);
    EXPECT_EQ(outcome, c.outcome);
    // On success the effect on disk is checked as well as the answer.
    if (outcome && (c.operation == Operation::mkdir || c.operation == Operation::mkdir_recursive)) {
        EXPECT_TRUE(fs::is_directory(path));
    }
    if (outcome &&
        (c.operation == Operation::remove || c.operation == Operation::remove_recursive)) {
        // symlink_status, so that a removed link cannot look present through a target that still
        // exists.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    }
}

// The expected error for the name "shown" with the given verb and system text.
std::unexpected<std::string> fails(const char* action, const char* reason) {
    return std::unexpected(fmt::format("failed to {} shown: {}", action, reason));
}

const char* const missing = "No such file or directory (os error 2)";
const char* const not_a_folder = "Not a directory (os error 20)";

// exists answers false where stat and remove report the system's error, even below a file, which
// gives ENOTDIR. The folder itself ("") exists and takes a recursive mkdir, but removing it is
// refused by the scope with or without recursion.
INSTANTIATE_TEST_SUITE_P(
    Table, PlainPath,
    ::testing::Values(
        PlainCase{"exists_file", Operation::exists, "file.txt", "true"},
        PlainCase{"exists_folder", Operation::exists, "empty", "true"},
        PlainCase{"exists_root", Operation::exists, "/", "true"},
        PlainCase{"exists_folder_with_a_slash", Operation::exists, "empty/", "true"},
        PlainCase{"exists_missing", Operation::exists, "none", "false"},
        PlainCase{"exists_missing_parent", Operation::exists, "none/none", "false"},
        PlainCase{"exists_under_a_file", Operation::exists, "file.txt/none", "false"},
        PlainCase{"stat_missing", Operation::stat, "none", fails("look at", missing)},
        PlainCase{"stat_under_a_file", Operation::stat, "file.txt/none",
                  fails("look at", not_a_folder)},
        PlainCase{"remove_file", Operation::remove, "file.txt", "null"},
        PlainCase{"remove_empty_folder", Operation::remove, "empty", "null"},
        PlainCase{"remove_folder_with_a_slash", Operation::remove, "empty/", "null"},
        PlainCase{"remove_full_folder", Operation::remove, "full",
                  fails("remove", "Directory not empty (os error 39)")},
        PlainCase{"remove_missing", Operation::remove, "none", fails("remove", missing)},
        PlainCase{"remove_missing_parent", Operation::remove, "none/none",
                  fails("remove", missing)},
        PlainCase{"remove_under_a_file", Operation::remove, "file.txt/none",
                  fails("remove", not_a_folder)},
        PlainCase{"remove_recursive_full_folder", Operation::remove_recursive, "full", "null"},
        PlainCase{"remove_recursive_file", Operation::remove_recursive, "file.txt", "null"},
        PlainCase{"remove_recursive_missing", Operation::remove_recursive, "none",
                  fails("remove", missing)},
        PlainCase{"mkdir_new", Operation::mkdir, "new", "null"},
        PlainCase{"mkdir_existing", Operation::mkdir, "empty",
                  fails("create directory", "File exists (os error 17)")},
        PlainCase{"mkdir_over_a_file", Operation::mkdir, "file.txt",
                  fails("create directory", "File exists (os error 17)")},
        PlainCase{"mkdir_missing_parent", Operation::mkdir, "none/new",
                  fails("create directory", missing)},
        PlainCase{"mkdir_under_a_file", Operation::mkdir, "file.txt/new",
                  fails("create directory", not_a_folder)},
        PlainCase{"mkdir_recursive_new", Operation::mkdir_recursive, "new/newer/newest", "null"},
        PlainCase{"mkdir_recursive_existing", Operation::mkdir_recursive, "full", "null"},
        PlainCase{"mkdir_recursive_folder_itself", Operation::mkdir_recursive, "", "null"},
        PlainCase{"mkdir_recursive_over_a_file", Operation::mkdir_recursive, "file.txt",
                  fails("create directory", "File exists (os error 17)")},
        PlainCase{"mkdir_recursive_under_a_file", Operation::mkdir_recursive, "file.txt/new/x",
                  fails("create directory", not_a_folder)},
        PlainCase{"remove_folder_itself", Operation::remove, "",
                  std::unexpected("path not allowed on the configured file scope: shown")},
        PlainCase{"remove_recursive_folder_itself", Operation::remove_recursive, "",
                  std::unexpected("path not allowed on the configured file scope: shown")},
        PlainCase{"exists_folder_itself", Operation::exists, "", "true"}),
    [](const auto& info) { return std::string(info.param.name); });

// "seven b" is seven bytes, which the size checked at the end must match.
TEST(FileOperations, StatDescribesTheLastComponentItself) {
    testing::TempTree tree;
    tree.file("file.txt", "seven b");
    tree.link("link", tree / "file.txt");
    struct Expected {
        const char* path;
        bool is_file;
        bool is_directory;
        bool is_symlink;
    };
    for (const auto& e : {Expected{"file.txt", true, false, false},
                          Expected{"", false, true, false}, Expected{"link", false, false, true}}) {
        auto text = stat_json(at(tree, e.path), "shown", LastLink::describe);
        ASSERT_TRUE(text) << text.error();
        auto info = json::parse_value(*text);
        ASSERT_TRUE(info) << *text;
        EXPECT_EQ(*info->find("isFile"), json::Value(e.is_file)) << e.path;
        EXPECT_EQ(*info->find("isDirectory"), json::Value(e.is_directory)) << e.path;
        EXPECT_EQ(*info->find("isSymlink"), json::Value(e.is_symlink)) << e.path;
    }
    // With refuse, a plain file is still described, and its size is that of its contents.
    auto file = json::parse_value(
        stat_json(at(tree, "file.txt"), "shown", LastLink::refuse).value_or("null"));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file->find("size"), json::Value(7));
}

} // namespace
} // namespace appshell

/*
 * Tests drive the no-follow file helpers against a fresh tree that NoFollowTree builds in a
 * temporary folder. Each call takes the root's directory fd and a relative path. It returns a
 * value that is true on success and whose error() is the errno. The cases require a refusal for
 * any symbolic link on the way or at the end, even one pointing inside the root, and for "..", an
 * embedded NUL, or a file where a folder should be. Each refusal must have its own errno. Other
 * checks confirm that nothing outside the root is created or removed.
 */
#include "common/util/no_follow.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using zuvo::UniqueFd;

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One read of up to 64 bytes is enough, because every fixture file holds only its short name. A
// failed read (count -1) gives an empty string, so the comparison fails instead of resizing with a
// negative count.
std::string read_fd(const UniqueFd& fd) {
    std::string text(64, '\0');
    const auto count = ::read(fd.get(), text.data(), text.size());
    text.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
    return text;
}

// A root folder with a tree inside it and a folder outside it, each of whose files holds
// its own name, and links of every kind inside the root.
struct NoFollowTree : ::testing::Test {
    // The temporary folder that holds both root and outside. Removing it in the destructor clears
    // everything the test made.
    fs::path top;
    fs::path root;
    fs::path outside;
    // A directory fd for root. Every helper under test resolves its path relative to this fd.
    UniqueFd root_fd;

    NoFollowTree() {
        // mkdtemp rewrites the XXXXXX in place, so it needs the writable buffer of a std::string.
        // A constructor cannot use ASSERT, so a failure aborts the run.
        std::string pattern = (fs::temp_directory_path() / "no-follow-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        top = pattern;
        root = top / "root";
        outside = top / "outside";
        fs::create_directories(root / "a" / "b");
        fs::create_directories(outside / "sub");
        std::ofstream(root / "file") << "file";
        std::ofstream(root / "a" / "b" / "deep") << "deep";
        std::ofstream(outside / "secret") << "secret";
        std::ofstream(outside / "sub" / "kept") << "kept";
        // The links cover each kind: absolute ones pointing outside, relative ones naming "file"
        // and "a" inside the root, and one a level down in a/link.
        fs::create_symlink(outside / "secret", root / "to-file-outside");
        fs::create_symlink(outside, root / "to-folder-outside");
        fs::create_symlink("file", root / "to-file-inside");
        fs::create_symlink("a", root / "to-folder-inside");
        fs::create_symlink(outside, root / "a" / "link");
        // Opening root after the tree is built and with O_DIRECTORY makes the fd fail if root is
        // not a folder. O_CLOEXEC keeps it out of any child process.
        root_fd = UniqueFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    ~NoFollowTree() override {
        std::error_code ignored;
        // The error_code overload keeps a failed cleanup from throwing out of a destructor.
        fs::remove_all(top, ignored);
    }
};

struct OpenCase {
    std::string_view path;
    const char* content; // nullptr: refused
};

class OpenBeneath : public NoFollowTree, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenBeneath, ReachesOnlyWhatLiesInsideWithoutALink) {
    const auto& c = GetParam();
    // The result owns a UniqueFd on success. Otherwise it holds the errno from the refused step.
    const auto file = zuvo::open_beneath(root_fd.get(), c.path, O_RDONLY);
    if (c.content == nullptr) {
        EXPECT_FALSE(file) << c.path << " opened";
        return;
    }
    // ASSERT stops the test here, so *file is never dereferenced when the open failed.
    ASSERT_TRUE(file) << c.path << ": errno " << file.error();
    EXPECT_EQ(read_fd(*file), c.content) << c.path;
}

// A leading '/', doubled slashes and "." segments are accepted as steps from the root. Every link
// is refused, even "to-folder-inside", which would stay inside. "a/../file" is refused although it
// would resolve inside.
INSTANTIATE_TEST_SUITE_P(
    Paths, OpenBeneath,
    ::testing::Values(OpenCase{"file", "file"}, OpenCase{"a/b/deep", "deep"},
                      OpenCase{"/a//b/deep", "deep"}, OpenCase{"./a/./b/deep", "deep"},
                      OpenCase{"to-file-outside", nullptr}, OpenCase{"to-file-inside", nullptr},
                      OpenCase{"to-folder-outside/secret", nullptr},
                      OpenCase{"to-folder-inside/b/deep", nullptr},
                      OpenCase{"a/link/secret", nullptr}, OpenCase{"../outside/secret", nullptr},
                      OpenCase{"a/../file", nullptr}, OpenCase{"missing", nullptr},
                      OpenCase{"file/x", nullptr},
                      OpenCase{std::string_view("file\0x", 6), nullptr}),
    [](const auto& info) {
        // Each byte that is not alphanumeric becomes '_', and the index is appended. "file/x" and
        // the NUL path "file\0x" both give "file_x", so only the suffixes _12 and _13 keep the
        // names apart.
        std::string name(info.param.path);
        for (auto& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name + "_" + std::to_string(info.index);
    });

struct RefusalCase {
    const char* name;
    std::string_view path;
    int error;
};

class OpenBeneathRefusal : public NoFollowTree,
                           public ::testing::WithParamInterface<RefusalCase> {};

// A link is told from a file in a folder's place, on the way as at the end, wherever it
// points.
TEST_P(OpenBeneathRefusal, FailsWithTheErrorOfWhatStandsInTheWay) {
    const auto& c = GetParam();
    const auto file = zuvo::open_beneath(root_fd.get(), c.path, O_RDONLY);
    ASSERT_FALSE(file) << c.path << " opened";
    EXPECT_EQ(file.error(), c.error) << c.path;
}

// The errno tells the cases apart. A link anywhere gives ELOOP, a file used as a folder gives
// ENOTDIR, a missing step gives ENOENT, ".." gives EXDEV and an embedded NUL gives EINVAL.
INSTANTIATE_TEST_SUITE_P(
    Paths, OpenBeneathRefusal,
    ::testing::Values(RefusalCase{"LinkOutOnTheWay", "to-folder-outside/secret", ELOOP},
                      RefusalCase{"LinkInOnTheWay", "to-folder-inside/b/deep", ELOOP},
                      RefusalCase{"LinkDeeperOnTheWay", "a/link/secret", ELOOP},
                      RefusalCase{"LinkAtTheEnd", "to-file-outside", ELOOP},
                      RefusalCase{"FileOnTheWay", "file/x", ENOTDIR},
                      RefusalCase{"MissingOnTheWay", "missing/x", ENOENT},
                      RefusalCase{"Up", "a/../file", EXDEV},
                      RefusalCase{"Nul", std::string_view("file\0x", 6), EINVAL}),
    [](const auto& info) { return std::string(info.param.name); });

// open_folder_at takes one name, not a path, so "a/b" and ".." give EINVAL. Unlike open_beneath, a
// link here gives ENOTDIR.
TEST_F(NoFollowTree, AFolderIsOpenedOrMadeButNeverThroughALink) {
    EXPECT_TRUE(zuvo::open_folder_at(root_fd.get(), "a"));
    EXPECT_EQ(zuvo::open_folder_at(root_fd.get(), "to-folder-outside").error(), ENOTDIR);
    EXPECT_EQ(zuvo::open_folder_at(root_fd.get(), "file").error(), ENOTDIR);
    EXPECT_EQ(zuvo::open_folder_at(root_fd.get(), "missing").error(), ENOENT);
    EXPECT_EQ(zuvo::open_folder_at(root_fd.get(), "a/b").error(), EINVAL);
    EXPECT_EQ(zuvo::open_folder_at(root_fd.get(), "..").error(), EINVAL);

    const auto a = zuvo::open_folder_at(root_fd.get(), "a");
    ASSERT_TRUE(a);
    // is_entry_of is true only when the entry named in the root is the folder that the given fd
    // refers to. The link to "a" names the same folder but is not that entry.
    EXPECT_TRUE(zuvo::is_entry_of(root_fd.get(), "a", a->get()));
    EXPECT_FALSE(zuvo::is_entry_of(root_fd.get(), "to-folder-inside", a->get()))
        << "a link is not what it names";
    EXPECT_FALSE(zuvo::is_entry_of(root_fd.get(), "missing", a->get()));

    auto made = zuvo::make_folder_at(root_fd.get(), "new", 0700);
    ASSERT_TRUE(made);
    EXPECT_TRUE(fs::is_directory(root / "new"));
    // Masking with perms::all drops any type bits and compares only the permission bits with the
    // 0700 requested.
    EXPECT_EQ(fs::status(root / "new").permissions() & fs::perms::all, fs::perms::owner_all);
    // The mode is left out here, so the call relies on its default. The folder already exists, so
    // it is opened, not failed.
    EXPECT_TRUE(zuvo::make_folder_at(root_fd.get(), "new")) << "an existing folder is opened";
    EXPECT_EQ(zuvo::make_folder_at(root_fd.get(), "to-folder-outside").error(), ENOTDIR);
    // Listing outside proves that refusing "to-folder-outside" created nothing through the link.
    std::set<std::string> outside_names;
    for (const auto& entry : fs::directory_iterator(outside)) {
        outside_names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(outside_names, (std::set<std::string>{"secret", "sub"})) << "nothing made outside";
}

TEST_F(NoFollowTree, TheFoldersOnAWayAreMadeButNeverThroughALink) {
    // Creates each missing folder on the way, at the given mode, and returns the last folder's fd
    // with the final name. Doubled slashes and "." are skipped, so "a//new/./deeper/leaf" makes
    // a/new/deeper and returns "leaf".
    const auto parent = zuvo::make_parent_beneath(root_fd.get(), "a//new/./deeper/leaf", 0700);
    ASSERT_TRUE(parent) << "errno " << parent.error();
    EXPECT_EQ(parent->name, "leaf");
    EXPECT_EQ(fs::status(root / "a" / "new").permissions() & fs::perms::all, fs::perms::owner_all);
    // The returned folder fd, not a path, is where the leaf is made. This is the intended way to
    // finish the job.
    UniqueFd leaf(::openat(parent->folder.get(), "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(leaf.valid());
    EXPECT_TRUE(fs::is_regular_file(root / "a" / "new" / "deeper" / "leaf"));
    EXPECT_TRUE(zuvo::make_parent_beneath(root_fd.get(), "a/new/deeper/leaf"))
        << "existing folders are opened";
    // A path with no name left after the slashes returns "." for the root itself.
    EXPECT_EQ(zuvo::make_parent_beneath(root_fd.get(), "/")->name, ".");

    EXPECT_EQ(zuvo::make_parent_beneath(root_fd.get(), "to-folder-outside/made/x").error(),
              ENOTDIR);
    EXPECT_EQ(zuvo::make_parent_beneath(root_fd.get(), "a/link/made/x").error(), ENOTDIR);
    EXPECT_EQ(zuvo::make_parent_beneath(root_fd.get(), "file/x").error(), ENOTDIR);
    EXPECT_EQ(zuvo::make_parent_beneath(root_fd.get(), "a/../made/x").error(), EXDEV);
    // The length of 7 keeps the NUL inside the view. A literal alone would stop at "made".
    EXPECT_EQ(zuvo::make_parent_beneath(root_fd.get(), std::string_view("made\0/x", 7)).error(),
              EINVAL);
    // "a/../made/x" and "made\0/x" would both have created root/made had folders been made before
    // the whole path was checked.
    EXPECT_FALSE(fs::exists(root / "made")) << "nothing made before a refusal";
    EXPECT_FALSE(fs::exists(outside / "made")) << "nothing made outside";
}

// remove_tree_at deletes a folder with everything beneath it. It deletes a link as the link
// itself, never what it names, and succeeds when the name is absent.
TEST_F(NoFollowTree, RemovingATreeRemovesItsLinksButNothingTheyName) {
    // An extra file makes the nested folder b non-empty, so removal must descend rather than
    // unlink a single entry.
    std::ofstream(root / "a" / "b" / "more") << "more";
    ASSERT_TRUE(zuvo::remove_tree_at(root_fd.get(), "a"));
    ASSERT_TRUE(zuvo::remove_tree_at(root_fd.get(), "to-folder-outside"));
    ASSERT_TRUE(zuvo::remove_tree_at(root_fd.get(), "to-file-outside"));
    EXPECT_TRUE(zuvo::remove_tree_at(root_fd.get(), "missing")) << "nothing to do";
    // symlink_status checks for the entry itself. A plain exists() would follow a dangling or
    // surviving link to its target instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "a")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "to-folder-outside")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "to-file-outside")));
    EXPECT_EQ(read_text(outside / "secret"), "secret");
    EXPECT_EQ(read_text(outside / "sub" / "kept"), "kept");
    EXPECT_EQ(read_text(root / "file"), "file");
}

} // namespace

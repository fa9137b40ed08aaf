/*
 * Tests check zuvo::make_private_folder. It creates a folder and any missing parents at 0700. It
 * strips group and other rights from an existing folder and from each folder and file beneath it.
 * It leaves the targets of links inside alone, follows a link given as the folder itself, and
 * fails with a message when a file stands in the folder's place. Scratch builds each case in its
 * own temporary folder with exact modes, and mode_of reads a mode back in octal.
 */
#include "common/util/private_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A private scratch folder, removed with the test.
class Scratch {
  public:
    // A constructor cannot ASSERT, so a failed mkdtemp is recorded and the test goes on with an
    // unusable root.
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "private-folder-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    fs::path operator/(const std::string& relative) const { return root_ / relative; }

    // Folders and files with exactly the given mode, whatever the umask.
    void folder(const std::string& relative, mode_t mode) const {
        // mkdir applies the umask, so chmod afterwards sets the exact mode. Only the last folder
        // gets it; parents made on the way keep the umask's result.
        fs::create_directories(root_ / relative);
        ::chmod((root_ / relative).c_str(), mode);
    }
    void file(const std::string& relative, mode_t mode) const {
        // The stream is a temporary closed at the end of this statement, so the file exists and is
        // flushed before chmod.
        std::ofstream(root_ / relative) << "x";
        ::chmod((root_ / relative).c_str(), mode);
    }

  private:
    fs::path root_;
};

// The permission bits in octal, as `ls` and `chmod` write them.
std::string mode_of(const fs::path& path) {
    // lstat reads a link's own entry rather than its target, so a path that ends in a link is
    // never reported with the target's mode.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the type bits. A
    // regular file 0100644 therefore prints as "644".
    return fmt::format("{:o}", info.st_mode & 07777);
}

struct ModeCase {
    const char* name;
    const char* path; // below the data folder; "" for the folder itself
    bool is_folder;
    mode_t before;
    mode_t after;
};

class OpenEntry : public ::testing::TestWithParam<ModeCase> {};

// As an older program left the data folder: folders 0755 and more, files 0644 and more.
TEST_P(OpenEntry, LosesTheRightsOfGroupAndOthers) {
    const auto& c = GetParam();
    Scratch scratch;
    scratch.folder("data", 0755);
    // For the empty path this is "data/", so the case sets the data folder's own mode.
    const std::string path = std::string("data/") + c.path;
    if (c.is_folder) {
        scratch.folder(path, c.before);
    } else {
        // Files need their folders first. For "webview/storage/local.db" that is
        // data/webview/storage, made at 0755.
        scratch.folder(fs::path(path).parent_path().string(), 0755);
        scratch.file(path, c.before);
    }
    ASSERT_TRUE(zuvo::make_private_folder(scratch / "data"));
    EXPECT_EQ(mode_of(scratch / path), fmt::format("{:o}", c.after));
    EXPECT_EQ(mode_of(scratch / "data"), "700");
}

// after is before with group and other bits cleared, never with bits added. 0755 gives 0700, 0640
// gives 0600, and 0444 gives 0400, so a read-only file stays read-only for its owner.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenEntry,
    ::testing::Values(ModeCase{"Folder", "", true, 0755, 0700},
                      ModeCase{"FolderOthersMayWrite", "", true, 0777, 0700},
                      ModeCase{"File", "a.txt", false, 0644, 0600},
                      ModeCase{"FileTheGroupMayRead", "a.txt", false, 0640, 0600},
                      ModeCase{"Executable", "a.sh", false, 0755, 0700},
                      ModeCase{"PrivateFile", "a.txt", false, 0600, 0600},
                      ModeCase{"ReadOnlyFile", "a.txt", false, 0444, 0400},
                      ModeCase{"DeepFolder", "webview/storage", true, 0775, 0700},
                      ModeCase{"DeepFile", "webview/storage/local.db", false, 0666, 0600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrivateFolder, IsCreatedWithItsMissingParentsForTheUserAlone) {
    Scratch scratch;
    scratch.folder("home", 0755);
    ASSERT_TRUE(zuvo::make_private_folder(scratch / "home/share/app"));
    EXPECT_EQ(mode_of(scratch / "home/share"), "700");
    EXPECT_EQ(mode_of(scratch / "home/share/app"), "700");
    // Only the folders the call created are made private. The existing parent home keeps its 0755.
    EXPECT_EQ(mode_of(scratch / "home"), "755");
}

TEST(PrivateFolder, LeavesWhatLinksInsidePointAtAlone) {
    Scratch scratch;
    scratch.folder("data", 0755);
    scratch.folder("elsewhere", 0755);
    scratch.file("elsewhere/shared.txt", 0644);
    fs::create_symlink(scratch / "elsewhere", scratch / "data/to-folder");
    fs::create_symlink(scratch / "elsewhere/shared.txt", scratch / "data/to-file");
    ASSERT_TRUE(zuvo::make_private_folder(scratch / "data"));
    EXPECT_EQ(mode_of(scratch / "elsewhere"), "755");
    EXPECT_EQ(mode_of(scratch / "elsewhere/shared.txt"), "644");
    // The link itself must survive as a link, not be replaced or resolved.
    EXPECT_TRUE(fs::is_symlink(scratch / "data/to-folder"));
}

TEST(PrivateFolder, AFolderGivenByALinkIsTightenedItself) {
    Scratch scratch;
    scratch.folder("real", 0755);
    scratch.file("real/a.txt", 0644);
    fs::create_symlink(scratch / "real", scratch / "data");
    ASSERT_TRUE(zuvo::make_private_folder(scratch / "data"));
    // Because the link given as the folder is followed, its target real and the files in it are
    // tightened.
    EXPECT_EQ(mode_of(scratch / "real"), "700");
    EXPECT_EQ(mode_of(scratch / "real/a.txt"), "600");
}

TEST(PrivateFolder, AFileInItsPlaceFails) {
    Scratch scratch;
    scratch.file("data", 0644);
    auto made = zuvo::make_private_folder(scratch / "data");
    ASSERT_FALSE(made);
    // The error is text, not an errno: "Failed to make <path> private: " followed by the
    // os_error_text of ENOTDIR. The file's mode must be left as it was.
    EXPECT_EQ(made.error(), "Failed to make " + (scratch / "data").string() +
                                " private: Not a directory (os error 20)");
    EXPECT_EQ(mode_of(scratch / "data"), "644");
}

} // namespace

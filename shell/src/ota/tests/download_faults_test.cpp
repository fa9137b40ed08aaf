// Every way a download can fail, against the fake update server: each gives its text,
// leaves the active bundle, the state file and everything outside the bundle store as
// they were, and takes its staging folder with it.
#include "shell/src/ota/progress_deadline.hpp"
#include "shell/src/ota/tests/update_fixture.hpp"

#include <fmt/format.h>
#include <functional>
#include <gmock/gmock.h>
#include <thread>

namespace zuvo::ota {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace testing;
using namespace std::chrono_literals;

const std::string index_page = "<html>new</html>";
const std::string script = "console.log('new')";
// The digest is built with an empty path. Faults keyed by it still hit the "index.html" entries,
// so the server matches files by content digest, not by path.
const std::string sha_index = fake_update::BundleFile{"", index_page}.digest();

// The rows below fill these fields by position: name, files, arrange, error, prefix,
// first_file_requests, bundle_hash. A row that stops early keeps the defaults for the rest.
struct DownloadFault {
    const char* name;
    std::vector<BundleFile> files;
    // Faults and files put in place before the download.
    std::function<void(FakeUpdateServer&, UpdateFixture&)> arrange;
    // An empty error tells the test to build the expected text itself; only the upper-case row
    // uses this.
    std::string error;
    // When true, the error only has to start with the text, so rows whose message ends in a
    // system-dependent tail can still be checked.
    bool prefix = false;
    // Requests for the first file's digest that the run makes.
    std::size_t first_file_requests = 0;
    // This is the hash the fake server publishes. The hash-check rows replace "bb" with a bad
    // value and list no files, so they fail before any file is asked for and keep a request count
    // of 0.
    std::string bundle_hash = "bb";
    friend std::ostream& operator<<(std::ostream& out, const DownloadFault& c) {
        return out << c.name;
    }
};

// This is the arrange step for rows that need nothing beyond the published manifest.
void nothing(FakeUpdateServer&, UpdateFixture&) {}

// The status defaults to 404, so fault(FileFault::Kind::status) gives the "404 Not Found" row. The
// number of times defaults to 0.
FileFault fault(FileFault::Kind kind, int status = 404, int times = 0) {
    return {.kind = kind, .status = status, .times = times};
}

// This binds the fault to sha_index. It therefore hits whichever entry carries index_page's bytes,
// which in these rows is the only file.
std::function<void(FakeUpdateServer&, UpdateFixture&)> first_file(FileFault with) {
    return [with](FakeUpdateServer& server, UpdateFixture&) { server.set_fault(sha_index, with); };
}

// The request counts in these rows show the retry rule. A 503, wrong bytes or a cut-off body is
// asked for three times in all, while a plain 4xx/304 status or a local write failure is asked for
// once.
const DownloadFault download_faults[] = {
    {"bundle_hash_beyond_hex", {}, nothing, "Invalid bundle hash: zz", false, 0, "zz"},
    {"bundle_hash_traversal", {}, nothing, "Invalid bundle hash: ../x", false, 0, "../x"},
    {"bundle_hash_separator", {}, nothing, "Invalid bundle hash: ab/cd", false, 0, "ab/cd"},
    {"bundle_hash_backslash", {}, nothing, "Invalid bundle hash: ab\\cd", false, 0, "ab\\cd"},
    {"bundle_hash_drive", {}, nothing, "Invalid bundle hash: C:", false, 0, "C:"},
    {"bundle_hash_empty", {}, nothing, "Invalid bundle hash: ", false, 0, ""},
    {"bundles_folder_is_a_file",
     {{"index.html", index_page}},
     [](FakeUpdateServer&, UpdateFixture& f) {
         // The bundles folder is replaced with a plain file, so creating the staging folder inside
         // it must fail. Because the arrange step runs before the snapshot, the file is part of
         // the tree the test expects to find unchanged.
         std::filesystem::remove_all(f.ota / "bundles");
         write_text(f.ota / "bundles", "not a folder");
     },
     "Failed to create temp dir: ",
     true},
    {"path_with_dots_in_a_name",
     {{"a..b.png", "x"}},
     nothing,
     "Invalid asset path in manifest: a..b.png"},
    {"path_climbing_out",
     {{"../outside.txt", "x"}},
     nothing,
     "Invalid asset path in manifest: ../outside.txt"},
    {"path_climbing_out_later",
     {{"assets/../../outside.txt", "x"}},
     nothing,
     "Invalid asset path in manifest: assets/../../outside.txt"},
    {"path_of_two_dots", {{"..", "x"}}, nothing, "Invalid asset path in manifest: .."},
    {"path_from_the_root",
     {{"/index.html", "x"}},
     nothing,
     "Invalid asset path in manifest: /index.html"},
    {"path_with_backslash",
     {{"assets\\app.js", "x"}},
     nothing,
     "Invalid asset path in manifest: assets\\app.js"},
    // The text before a NUL names another file: it would take that file's place.
    {"path_holding_nul",
     {{"index.html", index_page}, {std::string("index.html\0x", 12), script}},
     nothing,
     "Invalid asset path in manifest: " + std::string("index.html\0x", 12),
     false,
     1},
    {"path_holding_tab", {{"a\tb.js", "x"}}, nothing, "Invalid asset path in manifest: a\tb.js"},
    {"path_holding_line_feed",
     {{"index.html\n", "x"}},
     nothing,
     "Invalid asset path in manifest: index.html\n"},
    {"path_holding_delete",
     {{"app\x7f.js", "x"}},
     nothing,
     "Invalid asset path in manifest: app\x7f.js"},
    {"path_holding_c1_control",
     {{"app\xc2\x85.js", "x"}},
     nothing,
     "Invalid asset path in manifest: app\xc2\x85.js"},
    {"path_with_drive", {{"C:x", "x"}}, nothing, "Path traversal detected: C:x"},
    {"path_with_drive_and_slash",
     {{"c:/Windows/x.dll", "x"}},
     nothing,
     "Path traversal detected: c:/Windows/x.dll"},
    {"later_path_below_a_file",
     {{"index.html", index_page}, {"index.html/app.js", script}},
     nothing,
     "Failed to create dir: ",
     true,
     1},
    {"not_found_at_once",
     {{"index.html", index_page}},
     first_file(fault(FileFault::Kind::status)),
     "Failed to download index.html: 404 Not Found",
     false,
     1},
    {"gone_at_once",
     {{"index.html", index_page}},
     first_file(fault(FileFault::Kind::status, 410)),
     "Failed to download index.html: 410 Gone",
     false,
     1},
    {"not_modified_at_once",
     {{"index.html", index_page}},
     first_file(fault(FileFault::Kind::status, 304)),
     "Failed to download index.html: 304 Not Modified",
     false,
     1},
    {"unavailable_three_times",
     {{"index.html", index_page}},
     first_file(fault(FileFault::Kind::unavailable, 0, 3)),
     "Failed to download index.html: 503 Service Unavailable",
     false,
     3},
    {"wrong_bytes_three_times",
     {{"index.html", index_page}},
     first_file(fault(FileFault::Kind::wrong_bytes)),
     "Hash mismatch for index.html: expected " + sha_index + ", got " +
         fake_update::BundleFile{"", "not the file: " + index_page}.digest(),
     false,
     3},
    {"cut_off_three_times",
     {{"index.html", index_page}},
     first_file(fault(FileFault::Kind::cut_off)),
     "Failed to read index.html: ",
     true,
     3},
    {"upper_case_hash_never_matches",
     {{"index.html", index_page,
       [] {
           // Upper-casing every character makes the manifest hash differ from the lower-case
           // digest the download computes. The bytes therefore never match, and the run spends all
           // three attempts.
           std::string upper = sha_index;
           for (auto& c : upper) {
               c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
           }
           return upper;
       }()}},
     nothing,
     "",
     false,
     3},
    {"hash_of_the_wrong_form",
     {{"index.html", index_page, "not-a-digest"}},
     nothing,
     "Hash mismatch for index.html: expected not-a-digest, got " + sha_index,
     false,
     3},
    {"file_over_a_folder_written_earlier",
     {{"a/b.js", script}, {"a", index_page}},
     nothing,
     "Failed to write a: Is a directory (os error 21)",
     false,
     1},
    {"empty_path_is_the_staging_folder",
     {{"", index_page}},
     nothing,
     "Failed to write : ",
     true,
     1},
    {"existing_copy_over_a_folder",
     {{"a/b.js", script}, {"a", index_page}},
     [](FakeUpdateServer&, UpdateFixture& f) { write_text(f.bundle("bb") / "a", index_page); },
     "Failed to copy existing a: Is a directory (os error 21)",
     false,
     1},
    {"embedded_copy_over_a_folder",
     {{"a/b.js", script}, {"a", index_page}},
     [](FakeUpdateServer&, UpdateFixture& f) {
         // Here the app's embedded assets hold an "a" with index_page's bytes, so "a" is taken
         // from them instead of the server. Because "a/b.js" already made "a" a folder, that copy
         // fails.
         f.app.app->set_embedded_assets({{"a", {bytes_of(index_page), "text/plain", {}}}});
     },
     "Failed to copy embedded a: Is a directory (os error 21)",
     false,
     1},
    {"same_digest_over_a_folder",
     {{"a/b.js", index_page}, {"a", index_page}},
     nothing,
     "Failed to copy dedup a: ",
     true,
     1},
};

// An active bundle "aa" on disk and in a saved state; the server offers "bb".
struct DownloadFixture : UpdateFixture {
    // This is the state saved before every check. Each fault test expects the manager's state to
    // still equal it after the failed download.
    OtaState active{"aa", std::nullopt, "1.0.0", std::nullopt, "8", "0.9.0"};

    // This readies a pending update. It writes the active bundle "aa" and a file outside the
    // store, saves the state, publishes version 2.0.0 under the given hash with these files, and
    // runs a check from 1.0.0. A failed save or check is only reported with EXPECT, so the test
    // goes on and fails later.
    std::shared_ptr<OtaManager> checked(const std::vector<BundleFile>& files,
                                        std::string bundle_hash = "bb") {
        write_text(bundle("aa") / "index.html", "<html>old</html>");
        // This file lies outside the bundle store. Any write that escapes the store through a bad
        // path therefore shows up as a change in tree_of.
        write_text(temp.path() / "outside" / "keep.txt", "keep");
        auto manager = make(active);
        // Saving here puts state.json on disk; the save-failure test swaps that file for a folder.
        EXPECT_TRUE(run_task(manager->save_state()));
        server.publish({.version = "2.0.0",
                        .bundle_hash = std::move(bundle_hash),
                        .assets_url = "bundles/bb",
                        .files = files});
        const auto status = run_task(manager->check_update("1.0.0"));
        EXPECT_TRUE(status) << status.error();
        return manager;
    }
};

class DownloadFaults : public DownloadFixture,
                       public ::testing::WithParamInterface<DownloadFault> {};

TEST_P(DownloadFaults, AnswerTheirTextAndLeaveEverythingElseAlone) {
    const auto& c = GetParam();
    auto manager = checked(c.files, c.bundle_hash);
    c.arrange(server, *this);
    // The snapshot is taken after arrange, so folders or files put in place for the fault belong
    // to the baseline and must survive the failed run as they are.
    const auto before = tree_of(temp.path());

    const auto downloaded = run_task(manager->download_pending_bundle());
    ASSERT_FALSE(downloaded);
    // For the upper-case row, the expected text names the manifest's upper-case hash as expected
    // and sha_index as what arrived.
    std::string expected = c.error;
    if (expected.empty()) {
        // The upper-case digest is expected, the lower-case one is what arrived.
        expected = "Hash mismatch for index.html: expected " + c.files[0].manifest_hash() +
                   ", got " + sha_index;
    }
    if (c.prefix) {
        EXPECT_THAT(downloaded.error(), StartsWith(expected));
    } else {
        EXPECT_EQ(downloaded.error(), expected);
    }
    // With no files, the count is asked for the digest "" and must be 0. This shows that a
    // rejected bundle hash makes no file request.
    EXPECT_EQ(server.file_requests(c.files.empty() ? "" : c.files[0].manifest_hash()),
              c.first_file_requests);
    EXPECT_EQ(tree_of(temp.path()), before) << "nothing may be left or changed";
    // This is a relative path in the working directory. It guards against the drive-letter rows
    // writing "C:x" outside the temporary tree.
    EXPECT_FALSE(std::filesystem::exists("C:x"));
    // The state is read from the manager's memory through the test access. A run that changed
    // memory but not disk would still fail here.
    EXPECT_EQ(run_task(OtaManagerTestAccess::state(*manager)), active);
    EXPECT_EQ(manager->active_bundle(), "aa");
}
INSTANTIATE_TEST_SUITE_P(Rows, DownloadFaults, ::testing::ValuesIn(download_faults),
                         [](const auto& info) { return std::string(info.param.name); });

// The manager is made without check_update, so nothing is pending and the run must touch no file.
TEST_F(DownloadFixture, WithoutACheckThereIsNoPendingUpdate) {
    auto manager = make(active);
    const auto before = tree_of(temp.path());
    const auto downloaded = run_task(manager->download_pending_bundle());
    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error(), "No pending update");
    EXPECT_EQ(tree_of(temp.path()), before);
}

TEST_F(DownloadFixture, ASaveThatFailsKeepsTheBundleAndThePendingPairInMemory) {
    auto manager = checked({{"index.html", index_page}});
    // A non-empty folder now sits where state.json was, so renaming the new state over it fails.
    // The error text shows the state is written to a side file and then renamed.
    std::filesystem::remove(ota / "state.json");
    std::filesystem::create_directories(ota / "state.json" / "blocker");
    const auto downloaded = run_task(manager->download_pending_bundle());
    ASSERT_FALSE(downloaded);
    EXPECT_THAT(downloaded.error(), StartsWith("Failed to rename state file: "));
    // Even though the save failed, the finished bundle "bb" stays in the store, its staging folder
    // is gone, and the pending hash stays in memory. The active bundle's files are untouched.
    EXPECT_EQ(read_text(bundle("bb") / "index.html"), index_page);
    EXPECT_FALSE(std::filesystem::exists(ota / "bundles" / ".downloading-bb"));
    EXPECT_EQ(run_task(OtaManagerTestAccess::state(*manager)).pending_bundle_hash, "bb");
    EXPECT_EQ(read_text(bundle("aa") / "index.html"), "<html>old</html>");
}

TEST_F(DownloadFixture, AFileUnavailableTwiceArrivesOnTheThirdAttempt) {
    auto manager = checked({{"index.html", index_page}});
    // Two 503 answers come before the real file, so the third and last allowed attempt succeeds.
    server.set_fault(sha_index, fault(FileFault::Kind::unavailable, 0, 2));
    const auto downloaded = run_task(manager->download_pending_bundle());
    ASSERT_TRUE(downloaded) << downloaded.error();
    EXPECT_EQ(server.file_requests(sha_index), 3u);
    EXPECT_EQ(read_text(bundle("bb") / "index.html"), index_page);
}

// All 500 entries carry the same bytes and so one digest. The run must fetch that digest once and
// copy it to every path, down to copy499.js.
TEST_F(DownloadFixture, AManyFileManifestFetchesARepeatedDigestOnce) {
    std::vector<BundleFile> files;
    for (int i = 0; i < 500; ++i) {
        files.push_back({"assets/copy" + std::to_string(i) + ".js", script});
    }
    auto manager = checked(files);
    const auto downloaded = run_task(manager->download_pending_bundle());
    ASSERT_TRUE(downloaded) << downloaded.error();
    EXPECT_EQ(server.file_requests(files[0].digest()), 1u);
    EXPECT_EQ(read_text(bundle("bb") / "assets" / "copy499.js"), script);
}

// An empty manifest still yields a bundle folder, empty, and the state records "bb" as pending.
TEST_F(DownloadFixture, AnEmptyFileListGivesAnEmptyPendingBundle) {
    auto manager = checked({});
    ASSERT_TRUE(run_task(manager->download_pending_bundle()));
    EXPECT_TRUE(std::filesystem::is_empty(bundle("bb")));
    EXPECT_EQ(run_task(OtaManagerTestAccess::state(*manager)).pending_bundle_hash, "bb");
}

TEST_F(DownloadFixture, ACheckDuringADownloadLeavesTheRunWithItsOwnManifest) {
    auto manager = checked({{"index.html", index_page}});
    // The first attempt fails, so the run waits before the second one.
    server.set_fault(sha_index, fault(FileFault::Kind::unavailable, 0, 1));
    VoidResult downloaded;
    std::thread run([&] { downloaded = run_task(manager->download_pending_bundle()); });
    // The test waits until the server has seen two requests, so the run is under way, then
    // publishes 3.0.0/"cc" and checks again.
    ASSERT_TRUE(server.wait_for_requests(2, std::chrono::seconds(10)));
    server.publish({.version = "3.0.0", .bundle_hash = "cc", .assets_url = "c", .files = {}});
    const auto newer = run_task(manager->check_update("1.0.0"));
    run.join();
    ASSERT_TRUE(newer) << newer.error();
    ASSERT_TRUE(downloaded) << downloaded.error();
    const auto status = run_task(manager->get_status());
    // The finished run records the bundle it actually fetched, "bb" at 2.0.0, in the pending pair
    // rather than the newer "cc" the check found.
    EXPECT_EQ(status.pending_bundle_hash, "bb") << "the state names the bundle downloaded";
    EXPECT_EQ(status.pending_version, "2.0.0");
    EXPECT_TRUE(status.has_update);
    EXPECT_EQ(read_text(bundle("bb") / "index.html"), index_page);
}

// A reset takes the staging folder with it; the run must not bring a half bundle back.
TEST_F(DownloadFixture, AResetDuringADownloadLeavesNothingPending) {
    auto manager = checked({{"index.html", index_page}, {"assets/app.js", script}});
    // The second file fails once, so the run waits with the first one in its staging folder.
    const auto sha_script = BundleFile{"", script}.digest();
    // Only app.js fails, once. index.html is then already in the staging folder while the run
    // waits to retry.
    server.set_fault(sha_script, fault(FileFault::Kind::unavailable, 0, 1));
    VoidResult downloaded;
    std::thread run([&] { downloaded = run_task(manager->download_pending_bundle()); });
    // By three requests the run is waiting on its retry, and the reset removes the staging folder
    // under it.
    ASSERT_TRUE(server.wait_for_requests(3, std::chrono::seconds(10)));
    const auto reset = run_task(manager->reset());
    run.join();
    ASSERT_TRUE(reset) << reset.error();
    ASSERT_FALSE(downloaded);
    // The retried write fails with ENOENT because its folder is gone, and the run does not
    // recreate it. After the reset nothing is pending and neither "bb" nor its staging folder
    // exists.
    EXPECT_EQ(downloaded.error(),
              "Failed to write assets/app.js: No such file or directory (os error 2)");
    EXPECT_FALSE(run_task(manager->get_status()).has_pending);
    EXPECT_FALSE(std::filesystem::exists(bundle("bb")));
    EXPECT_FALSE(std::filesystem::exists(ota / "bundles" / ".downloading-bb"));
}

// The boot road's bound: a file that makes no progress for that long, or comes slower
// than the minimal rate, ends the run at once, without another attempt, and leaves the
// store as it was; a slow file that keeps moving at that rate is not held to it.
struct HeldFile {
    const char* name;
    FileFault fault;
    const char* error_prefix;
    friend std::ostream& operator<<(std::ostream& out, const HeldFile& c) { return out << c.name; }
};

class HeldFiles : public DownloadFixture, public ::testing::WithParamInterface<HeldFile> {};

// The bound passed is 1000 ms. The run must end with a timeout no sooner than that and well before
// the client's own bound.
TEST_P(HeldFiles, EndABoundedRunWithinItsBoundAndLeaveTheStoreAsItWas) {
    auto manager = checked({{"index.html", index_page}});
    server.set_fault(sha_index, GetParam().fault);
    const auto before = tree_of(temp.path());

    const auto started = std::chrono::steady_clock::now();
    const auto downloaded =
        run_task(manager->download_pending_bundle(std::chrono::milliseconds(1000)));
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_FALSE(downloaded);
    EXPECT_THAT(downloaded.error(), StartsWith(GetParam().error_prefix));
    EXPECT_THAT(downloaded.error(), HasSubstr("operation timed out"));
    EXPECT_GE(took, std::chrono::seconds(1));
    EXPECT_LT(took, std::chrono::seconds(30)) << "the client's own bound is a minute an attempt";
    // A single request shows that a timeout under the bound ends the run without another attempt,
    // unlike the 503 retries.
    EXPECT_EQ(server.file_requests(sha_index), 1u) << "no further attempt";
    EXPECT_EQ(tree_of(temp.path()), before);
    EXPECT_EQ(run_task(OtaManagerTestAccess::state(*manager)), active);

    // The next run, once the server behaves, gets the bundle.
    server.set_fault(sha_index, {});
    // With no bound argument, the same manager, state and server fetch the bundle normally once
    // the fault is cleared.
    const auto again = run_task(manager->download_pending_bundle());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(read_text(bundle("bb") / "index.html"), index_page);
}
INSTANTIATE_TEST_SUITE_P(Rows, HeldFiles,
                         ::testing::Values(HeldFile{"never_answered",
                                                    fault(FileFault::Kind::no_answer),
                                                    "Failed to download index.html: "},
                                           HeldFile{"body_stalled", fault(FileFault::Kind::stall),
                                                    "Failed to read index.html: "},
                                           // One byte every 250 ms: 4 s for the whole page.
                                           HeldFile{"body_trickling",
                                                    {.kind = FileFault::Kind::trickle,
                                                     .times = static_cast<int>(index_page.size()),
                                                     .pause = std::chrono::milliseconds(250)},
                                                    "Failed to read index.html: "}),
                         [](const auto& info) { return std::string(info.param.name); });

// The boot road against servers that keep each file just inside the boot's bound: 140 KiB
// files trickled at 15 KiB/s (1 KiB every 67 ms, 9.3 s a file), or small files each
// answered after 9.5 s. The bound holds the download as a whole, so the start goes on
// within it and a few seconds; the store stays as it was, and the silent road, which
// keeps the client's own bounds, still gets the bundle and can install it.
struct HeldEachFile {
    // Each case gives a number of files, each this many bytes long, with one fault applied to
    // every file.
    const char* name;
    int files;
    std::size_t size;
    FileFault fault;
    friend std::ostream& operator<<(std::ostream& out, const HeldEachFile& c) {
        return out << c.name;
    }
};

class HeldEachFiles : public DownloadFixture, public ::testing::WithParamInterface<HeldEachFile> {};

TEST_P(HeldEachFiles, HoldTheBootsDownloadOnlyWithinItsBound) {
    constexpr auto boot_bound = std::chrono::seconds(10);
    std::vector<BundleFile> files;
    // Each file starts with its three-digit index and is padded with 'x' to exactly size bytes.
    // The contents, and so the digests, all differ, which keeps one fetch from serving many paths.
    // Size must be at least 3.
    for (int i = 0; i < GetParam().files; ++i) {
        files.push_back({fmt::format("assets/file{:03}.js", i),
                         fmt::format("{:03}", i) + std::string(GetParam().size - 3, 'x')});
    }
    auto manager = checked(files);
    // The pattern "*" applies the fault to every file. set_file_fault reports whether the pattern
    // was taken.
    ASSERT_TRUE(server.set_file_fault("*", GetParam().fault));
    const auto before = tree_of(temp.path());

    const auto started = std::chrono::steady_clock::now();
    const auto downloaded = run_task(manager->download_pending_bundle(boot_bound));
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_FALSE(downloaded);
    EXPECT_THAT(downloaded.error(), HasSubstr("operation timed out"));
    // The run must end within the 10 s bound plus 5 s, even with a hundred files that each stay
    // inside the bound on their own.
    EXPECT_LT(took, boot_bound + std::chrono::seconds(5))
        << std::chrono::duration<double>(took).count() << " s";
    EXPECT_EQ(tree_of(temp.path()), before);
    EXPECT_EQ(run_task(OtaManagerTestAccess::state(*manager)), active);

    // The silent road waits on the same server as long as the client lets it.
    ASSERT_TRUE(server.set_file_fault("*", {}));
    // Without a bound the same trickling or late server is waited on to the end. Activation then
    // makes "bb" active, and the last file's bytes are checked on disk.
    const auto again = run_task(manager->download_pending_bundle());
    ASSERT_TRUE(again) << again.error();
    ASSERT_TRUE(run_task(manager->activate_pending()));
    EXPECT_EQ(manager->active_bundle(), "bb");
    EXPECT_EQ(read_text(bundle("bb") / files.back().path), files.back().bytes);
}
INSTANTIATE_TEST_SUITE_P(
    Rows, HeldEachFiles,
    ::testing::Values(HeldEachFile{"five_trickled_files",
                                   5,
                                   140 * 1024,
                                   {.kind = FileFault::Kind::trickle, .times = 140, .pause = 67ms}},
                      HeldEachFile{"twenty_five_trickled_files",
                                   25,
                                   140 * 1024,
                                   {.kind = FileFault::Kind::trickle, .times = 140, .pause = 67ms}},
                      HeldEachFile{"a_hundred_trickled_files",
                                   100,
                                   140 * 1024,
                                   {.kind = FileFault::Kind::trickle, .times = 140, .pause = 67ms}},
                      HeldEachFile{"six_small_files_answered_late",
                                   6,
                                   1024,
                                   {.kind = FileFault::Kind::late, .pause = 9500ms}}),
    [](const auto& info) { return std::string(info.param.name); });

// The 2000 ms bound is shorter than the 2.8 s the page takes, yet the run succeeds and takes
// longer than 2 s. A file that keeps moving at the minimal rate is not cut off.
TEST_F(DownloadFixture, ASlowFileThatKeepsMovingAtTheMinimalRateOutlastsTheBound) {
    // Eight pieces of the minimal rate's second, 400 ms apart: 2.8 s in all, two and a
    // half times that rate.
    const std::string page(8 * ProgressDeadline::min_rate, 'p');
    const auto sha_page = fake_update::BundleFile{"", page}.digest();
    auto manager = checked({{"index.html", page}});
    server.set_fault(
        sha_page,
        {.kind = FileFault::Kind::trickle, .times = 8, .pause = std::chrono::milliseconds(400)});

    const auto started = std::chrono::steady_clock::now();
    const auto downloaded =
        run_task(manager->download_pending_bundle(std::chrono::milliseconds(2000)));

    ASSERT_TRUE(downloaded) << downloaded.error();
    EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(read_text(bundle("bb") / "index.html"), page);
    // A single request shows the slow file was not cut off and retried.
    EXPECT_EQ(server.file_requests(sha_page), 1u);
}

// The same path with the same bytes listed twice is fetched once, and the one file stays in place
// with its content.
TEST_F(DownloadFixture, AFileListedTwiceIsFetchedOnceAndKept) {
    auto manager = checked({{"index.html", index_page}, {"index.html", index_page}});
    const auto downloaded = run_task(manager->download_pending_bundle());
    ASSERT_TRUE(downloaded) << downloaded.error();
    EXPECT_EQ(server.file_requests(sha_index), 1u);
    EXPECT_EQ(read_text(bundle("bb") / "index.html"), index_page);
}

} // namespace
} // namespace zuvo::ota

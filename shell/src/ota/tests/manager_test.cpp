/*
 * Tests the OTA manager over a temporary data folder: how it saves its state file, checks bundle
 * hashes, shares one process-wide manager, reports status, resets, activates the pending bundle,
 * hot-reloads through a recording shell handle and resolves asset paths. Managers come from the
 * fixture's make(), which passes the recording handle, a given state and an HTTP client. Coroutine
 * methods are driven to completion with run_task. The tests then read the files back to check what
 * the manager left on disk, and use OtaManagerTestAccess to reach the held manifest and the
 * in-memory state.
 */
#include "shell/src/ota/ota_manager.hpp"
#include "shell/src/ota/ota_paths.hpp"
#include "shell/src/ota/ota_setup.hpp"
#include "shell/src/ota/tests/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zuvo::ota {
namespace {

using ::testing::HasSubstr;
using testing::read_text;
using testing::run_task;
using ::testing::StartsWith;
using testing::TempDir;
using testing::write_text;

// A manager over a fresh data folder ("<tmp>/data", not yet created).
struct ManagerFixture : ::testing::Test {
    TempDir temp;
    std::filesystem::path data = temp.path() / "data";
    std::filesystem::path ota = data / "ota";
    // Records the navigations and emitted events the manager asks of the shell. Its setters let a
    // test remove the main window or make emitting fail.
    appshell::testing::RecordingHandle app = appshell::testing::make_recording_handle(data);

    // Each call builds a separate manager over the same folder, so one test can try several
    // states, as the status and resolve tests do.
    std::shared_ptr<OtaManager> make(OtaState state = {}) {
        return std::make_shared<OtaManager>(app.handle, std::move(state), make_ota_http_client());
    }
    std::filesystem::path bundle(std::string_view hash) { return ota / "bundles" / hash; }
    // The index file's text is the hash itself, which is enough to make the folder count as an
    // existing bundle.
    void make_bundle(std::string_view hash) { write_text(bundle(hash) / "index.html", hash); }
    std::string state_file() { return read_text(ota / "state.json"); }
};

// A save creates the missing ota folder and writes through state.json.tmp, which must be gone
// after a successful rename.
TEST_F(ManagerFixture, SaveCreatesTheStoreAndWritesTheState) {
    OtaState state;
    state.runtime_version = "8";
    auto manager = make(state);
    ASSERT_TRUE(run_task(manager->save_state()));
    EXPECT_EQ(state_file(), ota_state_to_json(state));
    EXPECT_FALSE(std::filesystem::exists(ota / "state.json.tmp"));
}

// A directory standing where state.json belongs makes the final rename fail. The error carries the
// rename prefix and the OS error number, and the temporary file stays with the full new state.
TEST_F(ManagerFixture, ASaveThatCannotReplaceTheFileKeepsTheOldOneAndTheTemporary) {
    std::filesystem::create_directories(ota / "state.json");
    OtaState state;
    state.binary_version = "0.9.0";
    auto manager = make(state);
    const auto saved = run_task(manager->save_state());
    ASSERT_FALSE(saved);
    EXPECT_THAT(saved.error(), StartsWith("Failed to rename state file: "));
    EXPECT_THAT(saved.error(), HasSubstr("(os error "));
    EXPECT_EQ(read_text(ota / "state.json.tmp"), ota_state_to_json(state));
}

// A regular file at data/ota blocks creating the store. This error has no prefix, only the system
// text and errno.
TEST_F(ManagerFixture, ASaveThatCannotCreateTheStoreAnswersTheSystemTextAlone) {
    write_text(data / "ota", "a file where the store should be");
    const auto saved = run_task(make()->save_state());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Not a directory (os error 20)");
}

// All twenty saves are spawned on one io_context before it runs, so they overlap. The handler
// counts only successes, and the file must equal one complete serialisation of the empty state,
// never a mix.
TEST_F(ManagerFixture, OverlappingSavesLeaveOneCompleteState) {
    auto manager = make();
    boost::asio::io_context context;
    int done = 0;
    for (int i = 0; i < 20; ++i) {
        boost::asio::co_spawn(
            context, manager->save_state(),
            [&](std::exception_ptr, VoidResult r) { done += r.has_value() ? 1 : 0; });
    }
    context.run();
    EXPECT_EQ(done, 20);
    EXPECT_EQ(state_file(), ota_state_to_json({}));
}

struct BundleDirCase {
    std::string hash;
    bool valid;
    friend std::ostream& operator<<(std::ostream& out, const BundleDirCase& c) {
        return out << '"' << c.hash << '"';
    }
};
class BundleDir : public ManagerFixture, public ::testing::WithParamInterface<BundleDirCase> {};

// Upper- and lower-case hex digits are accepted. A non-hex letter, "..", the empty string, either
// path separator and non-ASCII bytes are all rejected, and the error repeats the hash as given.
TEST_P(BundleDir, AcceptsHexadecimalDigitsOnly) {
    const auto dir = make()->bundle_dir(GetParam().hash);
    if (GetParam().valid) {
        ASSERT_TRUE(dir);
        EXPECT_EQ(*dir, ota / "bundles" / GetParam().hash);
    } else {
        ASSERT_FALSE(dir);
        EXPECT_EQ(dir.error(), "Invalid bundle hash: " + GetParam().hash);
    }
}
INSTANTIATE_TEST_SUITE_P(Hashes, BundleDir,
                         ::testing::Values(BundleDirCase{"0a1B", true}, BundleDirCase{"ffff", true},
                                           BundleDirCase{"0a1g", false}, BundleDirCase{"..", false},
                                           BundleDirCase{"", false}, BundleDirCase{"ab/cd", false},
                                           BundleDirCase{"ab\\cd", false},
                                           BundleDirCase{"\xc3\xa9", false}));

// Expects the slot to be empty at first, so it relies on no earlier test in this process having
// set it. The second set runs in a death-test child and must abort with the quoted message.
TEST_F(ManagerFixture, GetOtaManagerIsSetOnceAndSharesOneManager) {
    EXPECT_EQ(get_ota_manager(), nullptr);
    auto manager = make();
    set_ota_manager(manager);
    EXPECT_EQ(get_ota_manager().get(), manager.get());
    EXPECT_EQ(get_ota_manager().get(), get_ota_manager().get());
    EXPECT_DEATH(set_ota_manager(make()), "OTA manager already initialized");
}

// The fields are version 2.0.0, hash beef, a URL, no files, notes and a date. The status tests
// expect the version, hash and notes to appear as the pending fields.
OtaManifest sample_manifest() {
    return {"2.0.0", "beef", "http://127.0.0.1/updates/b", {}, "notes", "2026-01-01"};
}

// With no held manifest, status is the default. Holding one sets the update flag and fills the
// pending fields from the manifest. When the state already names a pending bundle (cc, 1.5.0),
// those fields come from the state and only the notes come from the manifest.
TEST_F(ManagerFixture, StatusFallsBackToTheHeldManifestForThePendingFieldsOnly) {
    auto manager = make();
    EXPECT_EQ(run_task(manager->get_status()), OtaStatus{});
    run_task(OtaManagerTestAccess::hold_manifest(*manager, sample_manifest()));
    EXPECT_EQ(run_task(manager->get_status()),
              (OtaStatus{true, false, std::nullopt, std::nullopt, "2.0.0", "beef", "notes"}));

    OtaState state;
    state.active_bundle_hash = "aa";
    state.active_version = "1.0.0";
    state.pending_bundle_hash = "cc";
    state.pending_version = "1.5.0";
    auto downloaded = make(state);
    run_task(OtaManagerTestAccess::hold_manifest(*downloaded, sample_manifest()));
    EXPECT_EQ(run_task(downloaded->get_status()),
              (OtaStatus{true, true, "1.0.0", "aa", "1.5.0", "cc", "notes"}));
}

// Reset deletes the whole bundles folder and saves a state that keeps only the version fields
// (here just binary_version, since runtime_version was empty). It also drops the held manifest, so
// status returns to the default.
TEST_F(ManagerFixture, ResetRemovesEveryBundleAndKeepsTheVersionPair) {
    make_bundle("aa");
    make_bundle("cc");
    OtaState state{"aa", "cc", "1", "2", std::nullopt, "0.9.0"};
    auto manager = make(state);
    run_task(OtaManagerTestAccess::hold_manifest(*manager, sample_manifest()));
    ASSERT_TRUE(run_task(manager->reset()));
    EXPECT_FALSE(std::filesystem::exists(ota / "bundles"));
    OtaState cleared;
    cleared.binary_version = "0.9.0";
    EXPECT_EQ(state_file(), ota_state_to_json(cleared));
    EXPECT_EQ(manager->active_bundle(), std::nullopt);
    EXPECT_EQ(run_task(manager->get_status()), OtaStatus{});

    // A second reset, with no bundles folder, gives the same file.
    ASSERT_TRUE(run_task(manager->reset()));
    EXPECT_EQ(state_file(), ota_state_to_json(cleared));
}

// The save fails because of the directory at state.json. Even so, the in-memory active bundle is
// already cleared, while the held manifest survives, so has_update stays true.
TEST_F(ManagerFixture, AResetWhoseSaveFailsKeepsTheHeldManifest) {
    std::filesystem::create_directories(ota / "state.json");
    auto manager = make(OtaState{"aa"});
    run_task(OtaManagerTestAccess::hold_manifest(*manager, sample_manifest()));
    const auto reset = run_task(manager->reset());
    ASSERT_FALSE(reset);
    EXPECT_THAT(reset.error(), StartsWith("Failed to rename state file: "));
    EXPECT_EQ(manager->active_bundle(), std::nullopt);
    EXPECT_TRUE(run_task(manager->get_status()).has_update);
}

// Without a pending hash, activation fails before writing anything: no state file appears and the
// in-memory state equals the given one.
TEST_F(ManagerFixture, ActivationWithNothingPendingChangesNothing) {
    OtaState state{"aa", std::nullopt, "1.0.0"};
    auto manager = make(state);
    const auto activated = run_task(manager->activate_pending());
    ASSERT_FALSE(activated);
    EXPECT_EQ(activated.error(), "No pending bundle to activate");
    EXPECT_FALSE(std::filesystem::exists(ota / "state.json"));
    EXPECT_EQ(run_task(OtaManagerTestAccess::state(*manager)), state);
}

// The pending hash and version move into the active fields and the pending ones are emptied. The
// runtime and binary versions carry over, the saved file matches, and the replaced folder aa is
// deleted.
TEST_F(ManagerFixture, ActivationMovesThePendingPairAndRemovesTheReplacedFolder) {
    make_bundle("aa");
    make_bundle("cc");
    auto manager = make(OtaState{"aa", "cc", "1.0.0", "2.0.0", "8", "0.9.0"});
    ASSERT_TRUE(run_task(manager->activate_pending()));
    const OtaState expected{"cc", std::nullopt, "2.0.0", std::nullopt, "8", "0.9.0"};
    EXPECT_EQ(run_task(OtaManagerTestAccess::state(*manager)), expected);
    EXPECT_EQ(state_file(), ota_state_to_json(expected));
    EXPECT_EQ(manager->active_bundle(), "cc");
    EXPECT_FALSE(std::filesystem::exists(bundle("aa")));
    EXPECT_TRUE(std::filesystem::exists(bundle("cc") / "index.html"));
}

struct ActivationCase {
    const char* name;
    std::optional<std::string> active;
    std::optional<std::string> pending_version;
    friend std::ostream& operator<<(std::ostream& out, const ActivationCase& c) {
        return out << c.name;
    }
};
class ActivationEdges : public ManagerFixture,
                        public ::testing::WithParamInterface<ActivationCase> {};

// Each case leaves no separate, valid, existing active folder to delete: the same hash, none, a
// hash bundle_dir rejects, or a missing folder. A case with no pending version sets the active
// version to none. In every case the pending folder cc must remain.
TEST_P(ActivationEdges, CompleteAndKeepThePendingFolder) {
    make_bundle("cc");
    auto manager = make(OtaState{GetParam().active, "cc", "1.0.0", GetParam().pending_version});
    ASSERT_TRUE(run_task(manager->activate_pending()));
    const auto state = run_task(OtaManagerTestAccess::state(*manager));
    EXPECT_EQ(state.active_bundle_hash, "cc");
    EXPECT_EQ(state.active_version, GetParam().pending_version);
    EXPECT_TRUE(std::filesystem::exists(bundle("cc") / "index.html"));
}
INSTANTIATE_TEST_SUITE_P(Cases, ActivationEdges,
                         ::testing::Values(ActivationCase{"same_hash", "cc", "2.0.0"},
                                           ActivationCase{"nothing_active", std::nullopt, "2.0.0"},
                                           ActivationCase{"invalid_active_hash", "../x", "2.0.0"},
                                           ActivationCase{"active_folder_missing", "dd", "2.0.0"},
                                           ActivationCase{"no_pending_version", "aa",
                                                          std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// After activation the state has no pending fields, so status falls back to the held manifest for
// them, as in the first status test.
TEST_F(ManagerFixture, ActivationKeepsTheHeldManifest) {
    auto manager = make(OtaState{std::nullopt, "beef", std::nullopt, "2.0.0"});
    run_task(OtaManagerTestAccess::hold_manifest(*manager, sample_manifest()));
    ASSERT_TRUE(run_task(manager->activate_pending()));
    EXPECT_EQ(run_task(manager->get_status()),
              (OtaStatus{true, false, "2.0.0", "beef", "2.0.0", "beef", "notes"}));
}

// The recording handle has a main window by default. Hot reload then navigates it to the
// ota.localhost root and emits no event.
TEST_F(ManagerFixture, HotReloadNavigatesAHiddenMainWindowAndEmitsNothing) {
    auto manager = make(OtaState{std::nullopt, "cc"});
    ASSERT_TRUE(run_task(manager->hot_reload(app.handle)));
    EXPECT_EQ(app.app->navigations(), std::vector<std::string>{"http://ota.localhost/"});
    EXPECT_TRUE(app.app->events().empty());
}

// With no main window, the manager emits ota-reload with a null payload instead of navigating.
TEST_F(ManagerFixture, HotReloadWithoutAMainWindowSendsOtaReload) {
    app.app->set_main_window_exists(false);
    auto manager = make(OtaState{std::nullopt, "cc"});
    ASSERT_TRUE(run_task(manager->hot_reload(app.handle)));
    EXPECT_EQ(app.app->events(),
              (std::vector<appshell::testing::EmittedEvent>{{"ota-reload", "null"}}));
    EXPECT_TRUE(app.app->navigations().empty());
}

// The shell's error text is passed through unchanged. Activation has already happened by then, so
// cc is active despite the failure.
TEST_F(ManagerFixture, HotReloadPassesOnTheShellsEventError) {
    app.app->set_main_window_exists(false);
    app.app->set_emit_failure("event loop is gone");
    auto manager = make(OtaState{std::nullopt, "cc"});
    const auto reloaded = run_task(manager->hot_reload(app.handle));
    ASSERT_FALSE(reloaded);
    EXPECT_EQ(reloaded.error(), "event loop is gone");
    EXPECT_EQ(manager->active_bundle(), "cc");
}

// With nothing pending, hot reload gives the same error as activate_pending and touches neither
// navigation nor events.
TEST_F(ManagerFixture, HotReloadWithNothingPendingNeitherNavigatesNorSends) {
    auto manager = make();
    const auto reloaded = run_task(manager->hot_reload(app.handle));
    ASSERT_FALSE(reloaded);
    EXPECT_EQ(reloaded.error(), "No pending bundle to activate");
    EXPECT_TRUE(app.app->navigations().empty());
    EXPECT_TRUE(app.app->events().empty());
}

// Relative paths map into the active bundle, with backslash separators accepted. A missing file
// gives none, and so does a manager with no active bundle. An active hash of zz gives none even
// though its folder exists, because zz is not a valid hex hash.
TEST_F(ManagerFixture, ResolveFindsExistingFilesOfTheActiveBundleOnly) {
    make_bundle("aa");
    write_text(bundle("aa") / "assets" / "x.js", "x");
    auto manager = make(OtaState{"aa"});
    EXPECT_EQ(manager->resolve_bundle_asset("index.html"), bundle("aa") / "index.html");
    EXPECT_EQ(manager->resolve_bundle_asset("assets/x.js"), bundle("aa") / "assets" / "x.js");
    EXPECT_EQ(manager->resolve_bundle_asset("assets\\x.js"), bundle("aa") / "assets" / "x.js");
    EXPECT_EQ(manager->resolve_bundle_asset("missing.html"), std::nullopt);
    EXPECT_EQ(make()->resolve_bundle_asset("index.html"), std::nullopt);
    make_bundle("zz");
    EXPECT_EQ(make(OtaState{"zz"})->resolve_bundle_asset("index.html"), std::nullopt);
}

} // namespace
} // namespace zuvo::ota

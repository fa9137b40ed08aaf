// Links planted in the bundle store, where its own folders and files should be. The store
// makes no links, so it never follows one: nothing is read, written, removed or renamed
// where a link points, and a link where its "bundles" folder should be is a damaged store,
// which a reset mends.
#include "shell/src/ota/bundle_store.hpp"
#include "shell/src/ota/state_file.hpp"
#include "shell/src/ota/tests/update_fixture.hpp"

#include <functional>
#include <gmock/gmock.h>

namespace zuvo::ota {
namespace {

using namespace testing;
namespace fs = std::filesystem;

const std::string index_page = "<html>new</html>";
const std::string sha_index = BundleFile{"", index_page}.digest();
const OtaState active_aa{"aa", std::nullopt, "1.0.0", std::nullopt, "8", "0.9.0"};

// A folder outside the store that a planted link names. It holds what the store would
// find through the link: a copy of the offered page, a bundle "aa", a staging leftover.
struct StoreLinkFixture : UpdateFixture {
    fs::path outside = temp.path() / "outside";

    StoreLinkFixture() {
        write_text(outside / "index.html", index_page);
        write_text(outside / "aa" / "index.html", index_page);
        write_text(outside / "bb" / "index.html", index_page);
        write_text(outside / ".downloading-x" / "part.js", "part");
        write_text(outside / "file.txt", "outside");
        write_text(bundle("aa") / "index.html", "<html>old</html>");
    }

    // A link at the store's `relative` path, naming `target`; whatever stood there goes.
    void plant(const fs::path& relative, const fs::path& target) const {
        fs::remove_all(ota / relative);
        fs::create_directories((ota / relative).parent_path());
        fs::create_symlink(target, ota / relative);
    }

    bool is_link(const fs::path& relative) const {
        return fs::is_symlink(fs::symlink_status(ota / relative));
    }

    // A manager with "aa" active and saved, holding an update "bb" of one page.
    std::shared_ptr<OtaManager> checked() {
        auto manager = make(active_aa);
        EXPECT_TRUE(run_task(manager->save_state()));
        server.publish({.version = "2.0.0",
                        .bundle_hash = "bb",
                        .assets_url = "bundles/bb",
                        .files = {{"index.html", index_page}}});
        const auto status = run_task(manager->check_update("1.0.0"));
        EXPECT_TRUE(status) << status.error();
        return manager;
    }
};

struct PlantedDownload {
    const char* name;
    const char* at; // the store path the link stands at
    // Empty: the download goes through; else its text, after which the store is reset and a
    // new check and download go through.
    std::string first_error;
    friend std::ostream& operator<<(std::ostream& out, const PlantedDownload& c) {
        return out << c.name;
    }
};

class PlantedDownloads : public StoreLinkFixture,
                         public ::testing::WithParamInterface<PlantedDownload> {};

TEST_P(PlantedDownloads, WriteNothingWhereTheLinkPointsAndEndInARealBundle) {
    const auto& c = GetParam();
    auto manager = checked();
    plant(c.at, outside);
    const auto outside_before = tree_of(outside);

    auto downloaded = run_task(manager->download_pending_bundle());
    if (!c.first_error.empty()) {
        ASSERT_FALSE(downloaded);
        EXPECT_EQ(downloaded.error(), c.first_error);
        EXPECT_FALSE(is_link(c.at)) << "the reset removes the link";
        EXPECT_EQ(run_task(OtaManagerTestAccess::state(*manager)),
                  (OtaState{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "8", "0.9.0"}));
        EXPECT_EQ(manager->active_bundle(), std::nullopt);
        EXPECT_FALSE(run_task(manager->get_status()).has_update) << "the update went with it";
        const auto again = run_task(manager->check_update("1.0.0"));
        ASSERT_TRUE(again) << again.error();
        downloaded = run_task(manager->download_pending_bundle());
    }
    ASSERT_TRUE(downloaded) << downloaded.error();

    EXPECT_EQ(tree_of(outside), outside_before) << "nothing changed where the link points";
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(ota / "bundles")));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(bundle("bb"))));
    EXPECT_EQ(read_text(bundle("bb") / "index.html"), index_page);
    EXPECT_FALSE(fs::exists(fs::symlink_status(ota / "bundles" / ".downloading-bb")));
    EXPECT_EQ(server.file_requests(sha_index), 1u) << "no copy is taken through the link";
    EXPECT_EQ(run_task(OtaManagerTestAccess::state(*manager)).pending_bundle_hash, "bb");
}
INSTANTIATE_TEST_SUITE_P(
    Rows, PlantedDownloads,
    ::testing::Values(
        PlantedDownload{"at_the_bundles_folder", "bundles",
                        "Failed to create temp dir: Too many levels of symbolic links (os error "
                        "40)"},
        PlantedDownload{"at_the_staging_folder", "bundles/.downloading-bb", ""},
        PlantedDownload{"at_the_final_folder", "bundles/bb", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A link put in place of the staging folder, or of a folder in it, while the download runs
// (as the second file is answered). Whatever the run then writes or renames, nothing goes
// where the link points.
struct Swap {
    const char* name;
    const char* at;    // inside the store
    std::string error; // empty: the download goes through
    friend std::ostream& operator<<(std::ostream& out, const Swap& c) { return out << c.name; }
};

class SwappedDuringTheDownload : public StoreLinkFixture,
                                 public ::testing::WithParamInterface<Swap> {};

TEST_P(SwappedDuringTheDownload, WriteNothingWhereTheLinkPoints) {
    const auto& c = GetParam();
    const std::string script = "console.log('new')";
    const auto sha_script = BundleFile{"", script}.digest();
    fs::create_directories(outside / "assets");
    FakeUpdateServer swapping({.on_request = [&](const fake_update::LoggedRequest& request) {
        if (request.path.find(sha_script) != std::string::npos) {
            fs::rename(ota / c.at, ota / (std::string(c.at) + ".moved"));
            fs::create_symlink(outside, ota / c.at);
        }
    }});
    auto manager = make(active_aa, {swapping.base_url(), swapping.app_identifier(),
                                    swapping.check_segment(), fake_update::test_public_key()});
    swapping.publish({.version = "2.0.0",
                      .bundle_hash = "bb",
                      .assets_url = "bundles/bb",
                      .files = {{"index.html", index_page}, {"assets/app.js", script}}});
    ASSERT_TRUE(run_task(manager->check_update("1.0.0")));
    const auto outside_before = tree_of(outside);

    const auto downloaded = run_task(manager->download_pending_bundle());
    ASSERT_EQ(swapping.file_requests(sha_script), 1u) << "the swap was made";
    if (c.error.empty()) {
        EXPECT_TRUE(downloaded) << downloaded.error();
    } else {
        ASSERT_FALSE(downloaded);
        EXPECT_EQ(downloaded.error(), c.error);
        EXPECT_FALSE(fs::exists(fs::symlink_status(ota / c.at))) << "the link is removed";
        EXPECT_FALSE(fs::exists(fs::symlink_status(bundle("bb"))));
    }
    EXPECT_EQ(tree_of(outside), outside_before) << "nothing changed where the link points";
}
INSTANTIATE_TEST_SUITE_P(
    Rows, SwappedDuringTheDownload,
    ::testing::Values(Swap{"the_staging_folder", "bundles/.downloading-bb",
                           "Failed to finalize bundle: Stale file handle (os error 116)"},
                      Swap{"a_folder_in_it", "bundles/.downloading-bb/assets", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The store's other work with a link where one of its own entries should be.
struct PlantedWork {
    const char* name;
    const char* at;
    const char* target; // inside the outside folder
    std::function<void(StoreLinkFixture&)> work;
    friend std::ostream& operator<<(std::ostream& out, const PlantedWork& c) {
        return out << c.name;
    }
};

class PlantedWorks : public StoreLinkFixture, public ::testing::WithParamInterface<PlantedWork> {};

TEST_P(PlantedWorks, LeaveWhatTheLinkPointsAtAlone) {
    const auto& c = GetParam();
    plant(c.at, outside / c.target);
    const auto outside_before = tree_of(outside);
    c.work(*this);
    EXPECT_EQ(tree_of(outside), outside_before) << "nothing changed where the link points";
}
INSTANTIATE_TEST_SUITE_P(
    Rows, PlantedWorks,
    ::testing::Values(
        // The page of an active bundle reached through a link is no page: the start-up
        // step resets the store, as for a missing page.
        PlantedWork{"start_with_the_active_bundle_a_link", "bundles/aa", "aa",
                    [](StoreLinkFixture& f) {
                        auto manager = f.make(active_aa);
                        show_active_bundle_or_reset(*manager, appshell::WindowRef{"main"});
                        EXPECT_EQ(f.app.app->navigations(), std::vector<std::string>{});
                        EXPECT_FALSE(fs::exists(fs::symlink_status(f.ota / "bundles")));
                        EXPECT_EQ(manager->active_bundle(), std::nullopt);
                        EXPECT_EQ(parse_ota_state(read_text(f.ota / "state.json"))
                                      .value_or(OtaState{})
                                      .active_bundle_hash,
                                  std::nullopt);
                    }},
        PlantedWork{"start_with_the_bundles_folder_a_link", "bundles", "",
                    [](StoreLinkFixture& f) {
                        auto manager = f.make(active_aa);
                        remove_unnamed_bundles(f.ota, active_aa);
                        show_active_bundle_or_reset(*manager, appshell::WindowRef{"main"});
                        EXPECT_EQ(f.app.app->navigations(), std::vector<std::string>{});
                        EXPECT_FALSE(fs::exists(fs::symlink_status(f.ota / "bundles")));
                        EXPECT_EQ(manager->active_bundle(), std::nullopt);
                    }},
        PlantedWork{"activate_with_the_bundles_folder_a_link", "bundles", "",
                    [](StoreLinkFixture& f) {
                        auto manager = f.make({"aa", "bb", "1.0.0", "2.0.0", "8", "0.9.0"});
                        ASSERT_TRUE(run_task(manager->activate_pending()));
                        EXPECT_EQ(manager->active_bundle(), "bb");
                    }},
        PlantedWork{"reset_with_the_bundles_folder_a_link", "bundles", "",
                    [](StoreLinkFixture& f) {
                        auto manager = f.make(active_aa);
                        ASSERT_TRUE(run_task(manager->reset()));
                        EXPECT_FALSE(fs::exists(fs::symlink_status(f.ota / "bundles")));
                    }},
        PlantedWork{"save_with_the_temporary_file_a_link", "state.json.tmp", "file.txt",
                    [](StoreLinkFixture& f) {
                        auto manager = f.make(active_aa);
                        ASSERT_TRUE(run_task(manager->save_state()));
                        EXPECT_EQ(read_text(f.ota / "state.json"), ota_state_to_json(active_aa));
                    }},
        PlantedWork{"repair_with_the_state_file_a_link", "state.json", "file.txt",
                    [](StoreLinkFixture& f) {
                        const auto state = repair_ota_state(read_state_file(f.ota), f.ota);
                        EXPECT_EQ(state.binary_version, "0.9.0");
                        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f.ota / "state.json")));
                        EXPECT_EQ(read_text(f.ota / "state.json"), ota_state_to_json(state));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zuvo::ota

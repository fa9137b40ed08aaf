// A download killed with SIGKILL in the middle of a file, then a new start: the staging
// folder is gone, and the state file and the active bundle are as they were.
#include "shell/src/ota/tests/driver_process.hpp"
#include "shell/src/ota/tests/update_fixture.hpp"

namespace zuvo::ota {
namespace {

using namespace testing;

TEST_F(UpdateFixture, AKilledDownloadLeavesNoTraceAfterTheNextStart) {
    const OtaState active{"aa", std::nullopt, "1.0.0", std::nullopt, "8", "0.9.0"};
    write_text(ota / "state.json", ota_state_to_json(active));
    write_text(bundle("aa") / "index.html", "<html>old</html>");
    write_text(bundle("aa") / "assets" / "app.js", "old()");
    const auto kept = tree_of(temp.path());

    const Bundle offered{.version = "2.0.0",
                         .bundle_hash = "bb",
                         .assets_url = "bundles/bb",
                         .files = {{"index.html", "<html>new</html>"},
                                   {"assets/app.js", std::string(64 * 1024, 'x')}}};
    server.publish(offered);
    server.set_fault(offered.files[1].digest(), {.kind = FileFault::Kind::stall});

    DriverProcess downloading(data, server, "download");
    // The check, the first file and the stalled second one.
    ASSERT_TRUE(server.wait_for_requests(3, std::chrono::seconds(30)));
    const auto staging = ota / "bundles" / ".downloading-bb";
    EXPECT_EQ(read_text(staging / "index.html"), "<html>new</html>");
    ASSERT_TRUE(downloading.kill());
    EXPECT_TRUE(std::filesystem::exists(staging))
        << "killed mid-download, the staging folder stays";

    ASSERT_EQ(DriverProcess(data, server, "start").wait(), 0);
    EXPECT_EQ(tree_of(temp.path()), kept);
}

} // namespace
} // namespace zuvo::ota

// A download killed with SIGKILL in the middle of a file, then a new start: the staging
// folder is gone, and the state file and the active bundle are as they were.
#include "shell/src/ota/tests/update_fixture.hpp"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace zuvo::ota {
namespace {

using namespace testing;

// Starts the driver; answers its process id.
pid_t start_driver(const std::filesystem::path& data, const FakeUpdateServer& server,
                   const char* mode) {
    const std::string data_dir = data.string();
    const std::string base = server.base_url();
    const std::string key = fake_update::test_public_key();
    std::vector<char*> args{const_cast<char*>(ZUVO_DOWNLOAD_DRIVER),
                            const_cast<char*>(data_dir.c_str()),
                            const_cast<char*>(base.c_str()),
                            const_cast<char*>(server.app_identifier().c_str()),
                            const_cast<char*>(key.c_str()),
                            const_cast<char*>(mode),
                            nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, ZUVO_DOWNLOAD_DRIVER, nullptr, nullptr, args.data(), environ), 0);
    return pid;
}

int wait_exit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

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

    const auto downloading = start_driver(data, server, "download");
    // The check, the first file and the stalled second one.
    ASSERT_TRUE(server.wait_for_requests(3, std::chrono::seconds(30)));
    const auto staging = ota / "bundles" / ".downloading-bb";
    EXPECT_EQ(read_text(staging / "index.html"), "<html>new</html>");
    ASSERT_EQ(::kill(downloading, SIGKILL), 0);
    const auto killed = wait_exit(downloading);
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);
    EXPECT_TRUE(std::filesystem::exists(staging))
        << "killed mid-download, the staging folder stays";

    const auto restarted = wait_exit(start_driver(data, server, "start"));
    ASSERT_TRUE(WIFEXITED(restarted) && WEXITSTATUS(restarted) == 0);
    EXPECT_EQ(tree_of(temp.path()), kept);
}

} // namespace
} // namespace zuvo::ota

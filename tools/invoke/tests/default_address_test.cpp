// The test build's runner asks the bundle update server on its compiled-in fixed port,
// where a fake update server answers with a manifest signed by the test key.
#include "tools/fake-update-server/fake_update_server_process.hpp"
#include "tools/invoke/tests/invoke_process.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(InvokeDefaultAddress, TheCheckReachesTheFakeOnTheTestBuildsPort) {
    std::string name = (fs::temp_directory_path() / "invoke-address-XXXXXX").string();
    // mkdtemp creates the folder and rewrites the "XXXXXX" in place, so name must be a writable
    // buffer.
    const fs::path folder = ::mkdtemp(name.data());
    fs::create_directories(folder / "pipes");
    fs::create_directories(folder / "bundle");
    std::ofstream(folder / "bundle" / "index.html") << "<html>offered</html>";
    // The fake serves the "bundle" folder under the given hash, which the answer below must report
    // as pendingBundleHash.
    auto server = zuvo::fake_update::FakeUpdateServerProcess::start(
        {"--port", "47805", "--dir", (folder / "bundle").native(), "--bundle-hash", "0ffe2ed"});
    ASSERT_TRUE(server) << server.error();

    // No --update-url is passed, so the check can only reach the fake through the runner's
    // built-in address.
    zuvo::invoke::testing::InvokeProcess invoke({"--pipe-dir", (folder / "pipes").native(),
                                                 "--data-dir", (folder / "data").native(),
                                                 "ota_check_update", R"({"jsVersion":"0.9.0"})"});
    // Event lines come before the answer; only the first line starting with {"ok" within 30 s is
    // taken.
    const auto answer = invoke.next_line_starting(R"({"ok")", 30s);
    EXPECT_TRUE(answer && answer->starts_with(R"({"ok":{"hasUpdate":true,"hasPending":false,)"
                                              R"("activeVersion":null,"currentBundleHash":null,)"
                                              R"("pendingVersion":"1.0.0",)"
                                              R"("pendingBundleHash":"0ffe2ed")"))
        << answer.value_or(answer.error());
    EXPECT_EQ(invoke.wait(30s), 0);
    // Exactly one request reaches the fake: the update check, with no file download following it.
    EXPECT_EQ(server->requests().size(), 1u);
    fs::remove_all(folder);
}

} // namespace

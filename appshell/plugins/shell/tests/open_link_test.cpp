// Opening a link through the desktop's default handler, with a test handler registered as the
// default for web links in private data and configuration folders. Its own program: the desktop
// database is read once per process, so the folders must be set before anything asks.
#include "appshell/plugins/fs/tests/temp_tree.hpp"
#include "appshell/plugins/shell/shell_plugin.hpp"
#include "appshell/testing/plugin_call.hpp"
#include "appshell/testing/test_browser.hpp"
#include "common/json/writer.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace appshell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string contents_of(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(OpenLink, HandsAWebLinkToTheDefaultHandler) {
    testing::TempTree tree;
    fs::path opened = tree / "opened.txt";
    tree.file("data/applications/test-browser.desktop",
              testing::browser_entry(tree / "bin/test-browser", opened));
    tree.file("config/mimeapps.list", testing::default_for_links("test-browser.desktop"));
    tree.folder("empty");
    ::setenv("XDG_DATA_HOME", (tree / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (tree / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (tree / "empty").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (tree / "empty").c_str(), 1);

    auto app = testing::make_recording_handle();
    auto plugin = make_shell_plugin({});
    std::string link = "https://example.test/help?lang=de#top";
    auto answer = testing::PendingCall(
                      *plugin, app.handle, "open",
                      zuvo::json::to_json(zuvo::json::Value(zuvo::json::Object{{"path", link}})))
                      .get();
    EXPECT_EQ(testing::resolved(answer), "null");
    // The handler runs on its own; give it ample time to write what it was given.
    for (int i = 0; i < 3000 && !fs::exists(opened); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(contents_of(opened), link);
}

} // namespace
} // namespace appshell

// What the page reaches on disk through the program's own plugins, with the scopes of its
// grant. Its own program: the desktop's handler database is read once per process, so the
// private folders are in place before any plugin is made.
#include "appshell/testing/plugin_call.hpp"
#include "appshell/testing/test_browser.hpp"
#include "shell/src/lib/plugins.hpp"
#include "shell/src/main/tests/process.hpp"

#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using appshell::testing::browser_entry;
using appshell::testing::default_for_links;
using appshell::testing::PendingCall;
using appshell::testing::rejected;
using appshell::testing::resolved;

std::string contents_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// A user whose data folder (shared by every program) holds another program's secrets, whose
// desktop opens web links with the system's browser, and whose temporary folder is private.
class PageFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = fs::temp_directory_path() / ("zuvo-page-files-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        write_file(data() / "keyrings/login.keyring", "another program's keys");
        write_file(root_ / "system/applications/system-browser.desktop",
                   browser_entry(root_ / "bin/system-browser", opened_by("system-browser")));
        write_file(root_ / "system/applications/mimeapps.list",
                   default_for_links("system-browser.desktop"));
        for (const char* folder : {"data/applications", "config", "system-config", "tmp"}) {
            fs::create_directories(root_ / folder);
        }
        ::setenv("XDG_DATA_HOME", data().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root_ / "system").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root_ / "system-config").c_str(), 1);
        ::setenv("TMPDIR", temp().c_str(), 1);
        plugins_ = zuvo::shell::program_plugins();
    }
    static void TearDownTestSuite() {
        plugins_.clear();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    static fs::path data() { return root_ / "data"; }
    static fs::path temp() { return root_ / "tmp"; }
    static fs::path opened_by(const std::string& browser) {
        return root_ / (browser + "-opened.txt");
    }

    static appshell::InvokeAnswer call(const std::string& plugin, const std::string& command,
                                       json::object args) {
        for (const auto& candidate : plugins_) {
            if (candidate->name() == plugin) {
                return PendingCall(*candidate, app_.handle, command, json::serialize(args)).get();
            }
        }
        ADD_FAILURE() << "no plugin " << plugin;
        return appshell::Rejected{};
    }

    static inline fs::path root_;
    static inline std::vector<std::unique_ptr<appshell::Plugin>> plugins_;
    static inline appshell::testing::RecordingHandle app_ =
        appshell::testing::make_recording_handle();
};

std::string outside_scope(const fs::path& path) {
    return "path not allowed on the configured file scope: " + path.string();
}

// Read another program's data, make the planted program the handler of web links, open one.
TEST_F(PageFiles, ThePlantedHandlerChainStopsAtItsFirstStep) {
    const fs::path keyring = data() / "keyrings/login.keyring";
    EXPECT_EQ(rejected(call("fs", "read_text_file", {{"path", keyring.string()}})),
              outside_scope(keyring));

    const fs::path entry = data() / "applications/planted.desktop";
    const fs::path handlers = data() / "applications/mimeapps.list";
    EXPECT_EQ(rejected(call("fs", "mkdir",
                            {{"path", (data() / "applications").string()},
                             {"options", {{"recursive", true}}}})),
              outside_scope(data() / "applications"));
    EXPECT_EQ(
        rejected(call("fs", "write_text_file",
                      {{"path", entry.string()},
                       {"contents", browser_entry(root_ / "bin/planted", opened_by("planted"))}})),
        outside_scope(entry));
    EXPECT_EQ(rejected(call("fs", "write_text_file",
                            {{"path", handlers.string()},
                             {"contents", default_for_links("planted.desktop")}})),
              outside_scope(handlers));
    EXPECT_TRUE(fs::is_empty(data() / "applications"));

    const std::string link = "https://example.test/help";
    EXPECT_EQ(resolved(call("shell", "open", {{"path", link}})), "null");
    // The system's browser got the link, so the planted one will not.
    EXPECT_TRUE(zuvo::testing::eventually(
        [&] { return fs::exists(opened_by("system-browser")) || fs::exists(opened_by("planted")); },
        std::chrono::seconds(60)));
    EXPECT_EQ(contents_of(opened_by("system-browser")), link);
    EXPECT_FALSE(fs::exists(opened_by("planted")));
}

// The page's own use: the language the installer left in the temporary folder, read once and
// removed, found as the page finds it.
TEST_F(PageFiles, TheInstallersLanguageFileIsReadAndRemoved) {
    write_file(temp() / "zuvo_installer_lang.txt", "tr_TR\n");
    const auto found = resolved(call("path", "resolve_directory",
                                     {{"directory", "temp"}, {"path", "zuvo_installer_lang.txt"}}));
    const std::string file(json::parse(found).as_string());
    EXPECT_EQ(file, (temp() / "zuvo_installer_lang.txt").string());
    EXPECT_EQ(resolved(call("fs", "read_text_file", {{"path", file}})), R"("tr_TR\n")");
    EXPECT_EQ(resolved(call("fs", "remove", {{"path", file}})), "null");
    EXPECT_FALSE(fs::exists(temp() / "zuvo_installer_lang.txt"));
    EXPECT_EQ(rejected(call("fs", "remove",
                            {{"path", temp().string()}, {"options", {{"recursive", true}}}})),
              outside_scope(temp()));
    EXPECT_TRUE(fs::is_directory(temp()));
}

} // namespace

// The test build's compiled-in self-update settings (the endpoint on the program update
// server's fixed port, the test key) against the fake update server: the plugin finds the
// release, and installs it only when its signature holds.
#include "appshell/plugins/updater/updater_plugin.hpp"
#include "appshell/testing/recording_app.hpp"
#include "shell/config/context.hpp"
#include "tools/fake-update-server/fake_update_server.hpp"

#include <boost/json.hpp>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace zuvo::fake_update;

// Reads the file as raw bytes so that comparing it with the release is exact, byte for byte.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CompiledInSelfUpdate : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so it is given the string's own buffer;
        // each test gets a fresh folder.
        std::string name = (fs::temp_directory_path() / "self-update-XXXXXX").string();
        folder_ = ::mkdtemp(name.data());
        program_ = folder_ / "zuvo-client";
        // Known contents let the refusal test check that a failed update left this file as it was.
        std::ofstream(program_, std::ios::binary) << "the running program";
        // 0755 makes the copy executable, like the program it represents.
        fs::permissions(program_, fs::perms(0755));
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The plugin as the program makes it, but replacing a copy of the program.
    std::unique_ptr<appshell::Plugin> plugin() const {
        appshell::UpdaterSettings settings;
        settings.endpoints = {zuvo::shell::config::updater_endpoint()};
        settings.pubkey = zuvo::shell::config::updater_public_key();
        settings.current_version = zuvo::shell::config::package_version;
        // Pointing the plugin at the copy means an install overwrites the copy, never the test
        // binary itself.
        settings.program = program_;
        return appshell::make_updater_plugin(std::move(settings));
    }

    appshell::InvokeAnswer call(appshell::Plugin& plugin, std::string_view command,
                                std::string args = "{}") {
        // The responder holds the promise through a shared pointer because the lambda is copied
        // into the invocation and may outlive this frame.
        auto promise = std::make_shared<std::promise<appshell::InvokeAnswer>>();
        auto answer = promise->get_future();
        // The command is passed twice: as the command and inside the invocation id, e.g.
        // "plugin:updater|check".
        plugin.invoke(command,
                      appshell::Invocation{fmt::format("plugin:updater|{}", command),
                                           appshell::JsonArgs{std::move(args)}, "main",
                                           appshell::Responder([promise](appshell::InvokeAnswer a) {
                                               promise->set_value(std::move(a));
                                           })},
                      app_.handle);
        // Only a guard against a hang: the answer comes long before.
        EXPECT_EQ(answer.wait_for(60s), std::future_status::ready) << command;
        return answer.get();
    }

    // Checks, then downloads and installs the offered release.
    appshell::InvokeAnswer update(appshell::Plugin& plugin) {
        // check has to come first, because its answer carries the rid that download_and_install
        // names.
        const auto offer = call(plugin, "check");
        const auto* resolved = std::get_if<appshell::Resolved>(&offer);
        if (resolved == nullptr) {
            // A rejected check fails the test here, and the rejection is returned so the caller's
            // own checks fail as well.
            ADD_FAILURE() << "check: " << std::get<appshell::Rejected>(offer).error;
            return offer;
        }
        // An answer {"rid":7,...} produces the argument {"rid":7}; the doubled braces are fmt's
        // escape for literal braces.
        const auto rid = boost::json::parse(resolved->json).at("rid").to_number<std::uint64_t>();
        return call(plugin, "download_and_install", fmt::format(R"({{"rid":{}}})", rid));
    }

    // The port must match the one in the compiled-in endpoint, or the plugin would never reach
    // this server.
    FakeUpdateServer server_{ServerOptions{.port = 47806}};
    appshell::testing::RecordingHandle app_ = appshell::testing::make_recording_handle();
    fs::path folder_;
    fs::path program_;
};

TEST_F(CompiledInSelfUpdate, InstallsTheFakesSignedRelease) {
    // A program of this machine, as a release is: this test's own.
    const auto release = read_file("/proc/self/exe");
    server_.publish_release({.version = "1.0.0", .file = release});
    auto updater = plugin();
    const auto installed = update(*updater);
    EXPECT_TRUE(std::holds_alternative<appshell::Resolved>(installed));
    EXPECT_TRUE(read_file(program_) == release) << "the release is not installed";
    const auto log = server_.request_log();
    // Exactly two requests are allowed: the check and one download; any retry or extra fetch fails
    // the test.
    ASSERT_EQ(log.size(), 2u);
    // ZUVO_APP_IDENTIFIER is a string macro, joined with the neighbouring literals at compile time
    // into one prefix.
    EXPECT_TRUE(log[0].path.starts_with("/updates/" ZUVO_APP_IDENTIFIER "/shell/windows-"));
    EXPECT_EQ(log[1].text(), "GET /releases/1.0.0/zuvo-client 200");
}

TEST_F(CompiledInSelfUpdate, RefusesAReleaseWhoseSignatureFails) {
    server_.publish_release({.version = "1.0.0", .file = "the new program"});
    // With the signature faulted, only the plugin's verification stands between the download and
    // the install.
    server_.set_release_fault({.kind = ReleaseFault::Kind::bad_signature});
    auto updater = plugin();
    const auto refused = update(*updater);
    ASSERT_TRUE(std::holds_alternative<appshell::Rejected>(refused));
    EXPECT_EQ(std::get<appshell::Rejected>(refused).error,
              "The update's signature does not match the downloaded file");
    // The failed update must not have written anything over the program.
    EXPECT_EQ(read_file(program_), "the running program");
}

} // namespace

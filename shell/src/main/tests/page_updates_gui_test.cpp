// The page's bundle updates through the real program under Xvfb, against the fake
// update server on the test build's fixed ports. A bundle offered at start is
// downloaded, activated and the program starts anew on it; a bundle offered while the
// page runs is downloaded in the background and applied when a close request hides
// the window, with the page's settings carried over to the bundle's origin and the
// tunnel left up. The bundles are a small page that reports its local storage.
#include "shell/src/main/tests/client_program.hpp"
#include "shell/src/main/tests/process.hpp"
#include "tools/fake-account-service/fake_account_service.hpp"
#include "tools/fake-account-service/ping_listener.hpp"
#include "tools/fake-account-service/sample_servers.hpp"
#include "tools/fake-daemon/fake_daemon_process.hpp"
#include "tools/fake-update-server/fake_update_server_process.hpp"
#include "tools/http-server/server.hpp"
#include "tools/tray-host/test_tray_host.hpp"
#include "zuvo_build_settings.hpp"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

// Last: Xlib defines macros such as None and Bool.
#include "shell/src/main/tests/close_request.hpp"

namespace {

using namespace std::chrono_literals;
using zuvo::fake_account::FakeAccountService;
using zuvo::fake_account::PingListener;
using zuvo::fake_daemon::FakeDaemonProcess;
using zuvo::fake_update::FakeUpdateServerProcess;
using zuvo::testing::ClientProgram;
using zuvo::testing::eventually;
using zuvo::testing::find_visible_window;
using zuvo::testing::port_of;
using zuvo::tools::shown_label;
using zuvo::tools::TestTrayHost;
namespace json = boost::json;
namespace settings = zuvo::build_settings;

constexpr auto patience = 60s;

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

json::object parse_object(const std::string& text) {
    std::error_code error;
    auto value = json::parse(text, error);
    return !error && value.is_object() ? value.as_object() : json::object{};
}

std::string text_at(const json::object& object, std::string_view key) {
    const auto* value = object.if_contains(key);
    return value != nullptr && value->is_string() ? std::string(value->as_string()) : "";
}

class PageUpdatesGui : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() /
                fmt::format("zuvo-updates-{}-{}", ::getpid(),
                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        zuvo::testing::use_fresh_home(home_);
        reports_.route("POST", "/carried",
                       zuvo::test_http::reply(
                           {.status = 204, .headers = {{"Access-Control-Allow-Origin", "*"}}}));
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    // A bundle of one page that paints itself green and reports its local storage.
    std::filesystem::path write_bundle(const std::string& name) {
        const auto folder = home_ / name;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "index.html")
            << fmt::format(R"(<!doctype html><html><head><style>html,body{{margin:0;height:100%;)"
                           R"(background:#00ff00}}</style></head><body><script>
fetch("{}", {{method: "POST", body: JSON.stringify(Object.assign({{}}, localStorage))}})
  .catch(() => {{}});
</script></body></html>)",
                           reports_.url("/carried"));
        return folder;
    }

    std::filesystem::path ota_dir() const {
        return home_ / "data" / settings::app_identifier / "ota";
    }

    json::object ota_state() const { return parse_object(read_file(ota_dir() / "state.json")); }

    // The local storage that the bundle's page reported, once it did.
    json::object report() const {
        const auto requests = reports_.requests();
        return requests.empty() ? json::object{} : parse_object(requests.front().body);
    }

    // Where the report came from: the page's origin.
    std::string report_origin() const {
        const auto requests = reports_.requests();
        return requests.empty() ? "" : std::string(requests.front().header("Origin").value_or(""));
    }

    std::string stderr_text() const { return read_file(home_ / "stderr.txt"); }

    std::filesystem::path home_;
    zuvo::test_http::Server reports_;
};

TEST_F(PageUpdatesGui, ABundleFoundAtStartIsActivatedAndTheProgramStartsAnewOnIt) {
    const std::string hash = "b007b007b007b007";
    auto server = FakeUpdateServerProcess::start({"--port", "47805", "--release-port", "47806",
                                                  "--dir", write_bundle("bundle").native(),
                                                  "--version", "1.0.1", "--bundle-hash", hash});
    ASSERT_TRUE(server) << server.error();
    ClientProgram program(home_ / "stderr.txt");
    ASSERT_TRUE(program.started());

    ASSERT_TRUE(reports_.wait_for_requests(1, patience))
        << "the bundle's page never ran; update server:\n"
        << fmt::format("{}", fmt::join(server->requests(), "\n")) << "\n"
        << stderr_text();
    EXPECT_TRUE(program.running()) << "a relaunch replaces the process; it does not end it";
    const auto state = ota_state();
    EXPECT_EQ(text_at(state, "activeBundleHash"), hash) << json::serialize(state);
    EXPECT_EQ(text_at(state, "activeVersion"), "1.0.1");
    EXPECT_TRUE(state.at("pendingBundleHash").is_null());
    EXPECT_FALSE(find_visible_window("ZUVO", 30s).empty()) << "the new start shows its window";
    EXPECT_EQ(report_origin(), "ota://localhost");
}

TEST_F(PageUpdatesGui, ABundleOfferedWhileThePageRunsIsAppliedOnTheNextHideAndTheTunnelStaysUp) {
    auto server = FakeUpdateServerProcess::start({"--port", "47805", "--release-port", "47806"});
    ASSERT_TRUE(server) << server.error();
    const std::filesystem::path pipe_dir = settings::pipe_dir;
    std::filesystem::create_directories(pipe_dir);
    auto daemon = FakeDaemonProcess::start({"--dir", pipe_dir.native()});
    ASSERT_TRUE(daemon) << daemon.error();
    // An installed daemon has its key pair.
    ASSERT_EQ(zuvo::testing::run_command(fmt::format("{} --pipe-dir '{}' vpn_generate_keypair",
                                                     ZUVO_INVOKE_PATH, pipe_dir.native()))
                  .exit_code,
              0);
    FakeAccountService service({.port = port_of(settings::website_url)});
    PingListener pings(zuvo::fake_account::sample_server_addresses(),
                       static_cast<std::uint16_t>(settings::server_ping_port));
    auto host = TestTrayHost::start();
    ASSERT_TRUE(host) << host.error();
    ClientProgram program(home_ / "stderr.txt");
    ASSERT_TRUE(program.started());

    // The user connects through the tray once the page has chosen a server.
    const auto item = (*host)->wait_for_item(patience);
    ASSERT_TRUE(item) << "the page never brought the tray";
    const auto connect_item = [&]() -> std::optional<std::int32_t> {
        const auto menu = (*host)->menu_layout(*item);
        if (!menu || menu->children.size() != 7 ||
            shown_label(menu->children[2].label).find(" 127.0.1.") == std::string::npos) {
            return std::nullopt;
        }
        return menu->children[2].id;
    };
    ASSERT_TRUE(eventually([&] { return connect_item().has_value(); }, patience));
    ASSERT_TRUE((*host)->click(*item, *connect_item()));
    ASSERT_TRUE(
        eventually([&] { return daemon->must("state").starts_with("tunnel=up"); }, patience))
        << daemon->must("state");

    // Offered now, the bundle is downloaded by the next silent check and waits.
    const std::string hash = "5113e7715113e771";
    EXPECT_EQ(server->must(fmt::format("publish {} version=1.0.1 hash={}",
                                       write_bundle("bundle").native(), hash)),
              hash);
    ASSERT_TRUE(
        eventually([&] { return text_at(ota_state(), "pendingBundleHash") == hash; }, patience))
        << json::serialize(ota_state()) << "\n"
        << fmt::format("{}", fmt::join(server->requests(), "\n"));
    EXPECT_EQ(reports_.request_count(), 0u) << "applied before the window was hidden";

    // A close request hides the window; the hidden window reloads onto the bundle.
    const auto window = find_visible_window("ZUVO", 30s);
    ASSERT_FALSE(window.empty());
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(display, nullptr);
    zuvo::testing::request_close(display.get(), std::stoul(window));
    ASSERT_TRUE(reports_.wait_for_requests(1, patience)) << "the bundle's page never ran\n"
                                                         << stderr_text();
    EXPECT_EQ(report_origin(), "ota://localhost");
    EXPECT_TRUE(find_visible_window("ZUVO").empty()) << "the reload showed the window";
    const auto state = ota_state();
    EXPECT_EQ(text_at(state, "activeBundleHash"), hash) << json::serialize(state);
    EXPECT_TRUE(state.at("pendingBundleHash").is_null());

    // The settings came along, and the tunnel is as the user left it.
    const auto carried = parse_object(read_file(ota_dir() / "local-storage.json"));
    const auto reported = report();
    EXPECT_FALSE(text_at(carried, "app.uuid").empty()) << json::serialize(carried);
    EXPECT_EQ(text_at(reported, "app.uuid"), text_at(carried, "app.uuid"));
    EXPECT_EQ(parse_object(text_at(reported, "vpn.settings")).at("enabled"), true)
        << json::serialize(reported);
    EXPECT_TRUE(daemon->must("state").starts_with("tunnel=up")) << daemon->must("state");
    EXPECT_TRUE(program.running());
}

} // namespace

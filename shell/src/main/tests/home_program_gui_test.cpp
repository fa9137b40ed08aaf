// The real program under Xvfb with its real page against the fake daemon in the build's
// pipe folder, the fake account service on the build's website address and the
// speed-test server on the build's provider address, used as a person would: the
// location picker chooses a country from the server tree (a click and the keys), the
// big switch connects (a click on the page), and the speed-test tab runs a test to its
// end. The tray host only reports which server the page has chosen.
#include "shell/src/main/tests/client_program.hpp"
#include "shell/src/main/tests/home_page.hpp"
#include "shell/src/main/tests/invoke_command.hpp"
#include "shell/src/main/tests/process.hpp"
#include "tools/fake-account-service/fake_account_service.hpp"
#include "tools/fake-account-service/ping_listener.hpp"
#include "tools/fake-account-service/sample_servers.hpp"
#include "tools/fake-daemon/fake_daemon_process.hpp"
#include "tools/speedtest-server/speedtest_server.hpp"
#include "tools/tray-host/test_tray_host.hpp"
#include "zuvo_build_settings.hpp"

#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using zuvo::fake_account::FakeAccountService;
using zuvo::fake_account::PingListener;
using zuvo::fake_daemon::FakeDaemonProcess;
using zuvo::speedtest_server::SpeedtestServer;
using zuvo::testing::big_switch;
using zuvo::testing::ClientProgram;
using zuvo::testing::country_button;
using zuvo::testing::find_visible_window;
using zuvo::testing::HomePage;
using zuvo::testing::invoke;
using zuvo::testing::port_of;
using zuvo::testing::requests_to;
using zuvo::testing::run_command;
using zuvo::testing::speedtest_accent;
using zuvo::testing::speedtest_tab;
using zuvo::testing::vpn_accent;
using zuvo::tools::eventually;
using zuvo::tools::shown_label;
using zuvo::tools::TestTrayHost;
using zuvo::tools::TrayItemRef;
namespace json = boost::json;

constexpr auto patience = 60s;
// The tray menu's rows: open, separator, connect, speed test, settings, separator, quit.
constexpr std::size_t connect_row = 2;

class HomeProgramGui : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ =
            std::filesystem::temp_directory_path() / ("zuvo-home-" + std::to_string(::getpid()));
        zuvo::testing::use_fresh_home(home_);
        // A locale without a language: the page speaks English, so the country list's
        // order is known.
        ::setenv("LANG", "C.UTF-8", 1);
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
            ::unsetenv(name);
        }
        std::filesystem::create_directories(pipe_dir_);
        std::filesystem::create_directories(ZUVO_SCREENSHOT_DIR);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    std::string connect_label(const TestTrayHost& host, const TrayItemRef& item) const {
        const auto menu = host.menu_layout(item);
        if (!menu || menu->children.size() != 7) {
            return "";
        }
        return shown_label(menu->children[connect_row].label);
    }

    std::filesystem::path home_;
    const std::filesystem::path pipe_dir_ = zuvo::build_settings::pipe_dir;
};

TEST_F(HomeProgramGui, ThePickerChoosesTheSwitchConnectsAndTheSpeedTestFinishes) {
    auto daemon = FakeDaemonProcess::start({"--dir", pipe_dir_.native()});
    ASSERT_TRUE(daemon) << daemon.error();
    invoke(pipe_dir_, "vpn_generate_keypair"); // an installed daemon has its key pair

    FakeAccountService service({.port = port_of(zuvo::build_settings::website_url)});
    PingListener pings(zuvo::fake_account::sample_server_addresses(),
                       static_cast<std::uint16_t>(zuvo::build_settings::server_ping_port));
    // Every provider and the resolver are this one server; its downloads are short and
    // paced so that the test runs for a few seconds.
    SpeedtestServer speed({.port = port_of(zuvo::build_settings::speedtest_cloudflare_url),
                           .provider_body_limit = 4 << 20,
                           .provider_rate = 2 << 20});
    auto host = TestTrayHost::start();
    ASSERT_TRUE(host) << host.error();
    ClientProgram program;
    ASSERT_TRUE(program.started());
    const auto window = find_visible_window("ZUVO", patience);
    ASSERT_FALSE(window.empty()) << "no visible window named ZUVO";
    const HomePage page(window);
    const auto item = (*host)->wait_for_item(patience);
    ASSERT_TRUE(item) << "the page never brought the tray";

    // Once the page has the server tree it has chosen a server, which the tray names.
    std::string label;
    ASSERT_TRUE(eventually(
        [&] {
            label = connect_label(**host, *item);
            return label.find(" 127.0.1.") != std::string::npos;
        },
        patience))
        << "connect item: " << label;

    // The country list: Automatic, then Germany and the Netherlands.
    const auto netherlands = zuvo::testing::free_server_of("nl");
    // The page paints a moment after its stores run: clicks before go nowhere.
    ASSERT_TRUE(eventually([&] { return page.painted(); }, patience)) << "the page never painted";
    page.picture(ZUVO_SCREENSHOT_DIR, "home-window");
    page.click(country_button);
    page.keys(zuvo::testing::keys_to_country("nl"));
    ASSERT_TRUE(
        eventually([&] { return connect_label(**host, *item).ends_with(netherlands); }, patience))
        << "connect item: " << connect_label(**host, *item);

    page.click(big_switch);
    ASSERT_TRUE(
        eventually([&] { return daemon->must("state").starts_with("tunnel=up"); }, patience))
        << daemon->must("state");
    EXPECT_NE(daemon->must("config").find(fmt::format("endpoint={}:51820", netherlands)),
              std::string::npos)
        << daemon->must("config");
    EXPECT_TRUE(eventually([&] { return page.lit(vpn_accent); }, patience))
        << "the switch never lit up";

    // The speed-test tab's switch is dark until its test runs.
    page.click(speedtest_tab);
    ASSERT_TRUE(
        eventually([&] { return !page.lit(vpn_accent) && !page.lit(speedtest_accent); }, patience));
    page.click(big_switch);
    ASSERT_TRUE(eventually([&] { return page.lit(speedtest_accent); }, patience))
        << "the speed test never ran";
    // It measured the upload and went dark again: the test is done.
    ASSERT_TRUE(eventually(
        [&] { return requests_to(speed, "/__up") > 0 && !page.lit(speedtest_accent); }, patience));
    page.picture(ZUVO_SCREENSHOT_DIR, "speedtest-window");
    EXPECT_GT(requests_to(speed, "/cdn-cgi/trace"), 0u);
    EXPECT_EQ(daemon->must("state").substr(0, 10), "tunnel=up ");

    // A press on a finished test starts the next one.
    const auto pinged = requests_to(speed, "/__down?bytes=0");
    EXPECT_EQ(pinged, 3u);
    page.click(big_switch);
    EXPECT_TRUE(
        eventually([&] { return requests_to(speed, "/__down?bytes=0") > pinged; }, patience));
}

} // namespace

// The real program under Xvfb with its real page against the fake daemon in the build's
// pipe folder, the fake account service on the build's website address and the
// speed-test server on the build's provider address, used as a person would: the
// location picker chooses a country from the server tree (a click and the keys), the
// big switch connects (a click on the page), and the speed-test tab runs a test to its
// end. The tray host only reports which server the page has chosen.
#include "shell/src/main/tests/home_page.hpp"
#include "shell/src/main/tests/program_test.hpp"
#include "tools/speedtest-server/speedtest_server.hpp"

#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>

namespace {

using zuvo::speedtest_server::SpeedtestServer;
using zuvo::testing::big_switch;
using zuvo::testing::country_button;
using zuvo::testing::find_visible_window;
using zuvo::testing::HomePage;
using zuvo::testing::port_of;
using zuvo::testing::requests_to;
using zuvo::testing::speedtest_accent;
using zuvo::testing::speedtest_tab;
using zuvo::testing::vpn_accent;
using zuvo::tools::eventually;

class HomeProgramGui : public zuvo::testing::ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        std::filesystem::create_directories(ZUVO_SCREENSHOT_DIR);
    }
};

TEST_F(HomeProgramGui, ThePickerChoosesTheSwitchConnectsAndTheSpeedTestFinishes) {
    ASSERT_NO_FATAL_FAILURE(start_daemon());
    ASSERT_NO_FATAL_FAILURE(start_page_stand_ins());
    // Every provider and the resolver are this one server; its downloads are short and
    // paced so that the test runs for a few seconds.
    SpeedtestServer speed({.port = port_of(zuvo::build_settings::speedtest_cloudflare_url),
                           .provider_body_limit = 4 << 20,
                           .provider_rate = 2 << 20});
    ASSERT_NO_FATAL_FAILURE(start_program());
    const auto window = find_visible_window("ZUVO", patience);
    ASSERT_FALSE(window.empty()) << "no visible window named ZUVO";
    const HomePage page(window);

    // Once the page has the server tree it has chosen a server, which the tray names.
    std::string label;
    ASSERT_TRUE(eventually(
        [&] {
            label = connect_label();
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
    ASSERT_TRUE(eventually([&] { return connect_label().ends_with(netherlands); }, patience))
        << "connect item: " << connect_label();

    page.click(big_switch);
    ASSERT_TRUE(
        eventually([&] { return daemon_->must("state").starts_with("tunnel=up"); }, patience))
        << daemon_->must("state");
    EXPECT_NE(daemon_->must("config").find(fmt::format("endpoint={}:51820", netherlands)),
              std::string::npos)
        << daemon_->must("config");
    EXPECT_TRUE(eventually([&] { return page.lit(vpn_accent); }, patience))
        << "the switch never lit up";

    // The speed-test tab's switch is dark until its test runs.
    page.click(speedtest_tab);
    ASSERT_TRUE(
        eventually([&] { return !page.lit(vpn_accent) && !page.lit(speedtest_accent); }, patience));
    page.click(big_switch);
    // The switch lights up while the test runs; on a busy machine a short test may end
    // between two looks, which its upload then shows.
    ASSERT_TRUE(eventually(
        [&] { return page.lit(speedtest_accent) || requests_to(speed, "/__up") > 0; }, patience))
        << "the speed test never ran (" << requests_to(speed, "/__down?bytes=0") << " pings)";
    // It measured the upload and went dark again: the test is done.
    ASSERT_TRUE(eventually(
        [&] { return requests_to(speed, "/__up") > 0 && !page.lit(speedtest_accent); }, patience));
    page.picture(ZUVO_SCREENSHOT_DIR, "speedtest-window");
    EXPECT_GT(requests_to(speed, "/cdn-cgi/trace"), 0u);
    EXPECT_EQ(daemon_->must("state").substr(0, 10), "tunnel=up ");

    // A press on a finished test starts the next one.
    const auto pinged = requests_to(speed, "/__down?bytes=0");
    EXPECT_EQ(pinged, 3u);
    page.click(big_switch);
    EXPECT_TRUE(
        eventually([&] { return requests_to(speed, "/__down?bytes=0") > pinged; }, patience));
}

} // namespace

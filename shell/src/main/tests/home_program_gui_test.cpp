// The real program under Xvfb with its real page against the fake daemon in the build's
// pipe folder, the fake account service on the build's website address and the
// speed-test server on the build's provider address, used as a person would: the
// location picker chooses a country from the server tree (a click and the keys), the
// big switch connects (a click on the page), and the speed-test tab runs a test to its
// end. The tray host only reports which server the page has chosen.
#include "shell/src/main/tests/client_program.hpp"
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
using zuvo::testing::ClientProgram;
using zuvo::testing::find_visible_window;
using zuvo::testing::run_command;
using zuvo::tools::eventually;
using zuvo::tools::shown_label;
using zuvo::tools::TestTrayHost;
using zuvo::tools::TrayItemRef;
namespace json = boost::json;

constexpr auto patience = 60s;
// The tray menu's rows: open, separator, connect, speed test, settings, separator, quit.
constexpr std::size_t connect_row = 2;

// Where the page draws what the test clicks and looks at, in the 450 x 715 window: the
// country list's button under the header, the big switch above the tab bar, its inner
// disc beside the icon, the speed-test tab in the middle of the bar, and the header's
// logo.
struct Spot {
    int x, y;
};
constexpr Spot country_button{225, 100};
constexpr Spot big_switch{225, 505};
constexpr Spot switch_disc{225, 467};
constexpr Spot speedtest_tab{225, 683};
struct Area {
    int x, y, w, h;
};
constexpr Area logo_area{125, 12, 200, 40};

struct Rgb {
    int r = 0, g = 0, b = 0;
    int distance(const Rgb& other) const {
        return std::abs(r - other.r) + std::abs(g - other.g) + std::abs(b - other.b);
    }
};
constexpr Rgb vpn_accent{0x6B, 0x9E, 0x8A};
constexpr Rgb speedtest_accent{0x8B, 0x8C, 0xAE};
// The switch's disc counts as lit within this distance of its accent.
constexpr int lit_within = 60;

std::uint16_t port_of(std::string_view url) {
    return static_cast<std::uint16_t>(std::stoi(std::string(url.substr(url.rfind(':') + 1))));
}

// The address of the one free server of a country of the sample tree.
std::string free_server_of(std::string_view country_id) {
    for (const auto& country : zuvo::fake_account::sample_locations()) {
        if (country.at("id").as_string() != country_id) {
            continue;
        }
        for (const auto& city : country.at("children").as_array()) {
            for (const auto& server : city.at("children").as_array()) {
                if (server.at("free").as_bool()) {
                    return std::string(server.at("ip").as_string());
                }
            }
        }
    }
    return "";
}

// One command of the program against the fake daemon, without a window; its value.
json::value invoke(const std::filesystem::path& pipe_dir, const std::string& command) {
    const auto result = run_command(
        fmt::format("{} --pipe-dir '{}' {} '{{}}'", ZUVO_INVOKE_PATH, pipe_dir.native(), command));
    // The answer is the last line; the events of the connection come before it.
    auto output = result.output;
    while (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    const auto line = output.substr(output.rfind('\n') + 1);
    const auto answer = json::parse(line).as_object();
    if (!answer.contains("ok")) {
        throw std::runtime_error(command + " failed: " + result.output);
    }
    return answer.at("ok");
}

std::size_t requests_to(SpeedtestServer& server, std::string_view target) {
    std::size_t count = 0;
    for (const auto& request : server.http().requests()) {
        count += request.target == target;
    }
    return count;
}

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

    void click(Spot spot) const {
        run_command(
            fmt::format("xdotool mousemove --window {} {} {} click 1", window_, spot.x, spot.y));
    }

    void keys(std::string_view names) const {
        run_command(
            fmt::format("xdotool windowfocus --sync {} key --delay 100 {}", window_, names));
    }

    // The web view may hold back a repaint until the next input event: the pointer
    // moves in an empty margin before each look.
    void nudge() const {
        run_command(fmt::format("xdotool mousemove --window {0} 4 300 mousemove --window {0} 5 300",
                                window_));
    }

    void picture(const std::string& name) const {
        nudge();
        std::this_thread::sleep_for(500ms);
        run_command(fmt::format("timeout 10 import -window {} '{}/{}.png'", window_,
                                ZUVO_SCREENSHOT_DIR, name));
    }

    Rgb pixel(Spot spot) const {
        nudge();
        const auto text = run_command(fmt::format(
            "timeout 10 import -window {} -crop 1x1+{}+{} +repage -depth 8 txt:- 2>/dev/null",
            window_, spot.x, spot.y));
        const auto hash = text.output.find('#', text.output.find('\n'));
        if (hash == std::string::npos || hash + 7 > text.output.size()) {
            return {-1000, -1000, -1000};
        }
        const auto part = [&](std::size_t at) {
            return std::stoi(text.output.substr(hash + 1 + at, 2), nullptr, 16);
        };
        return {part(0), part(2), part(4)};
    }

    // Whether the header's logo is drawn dark on the light page; the start screen before
    // it is dark all over, with a faint logo in the middle.
    bool painted() const {
        nudge();
        const auto text = run_command(
            fmt::format("timeout 10 import -window {} -crop {}x{}+{}+{} +repage -colorspace gray "
                        "-format '%[fx:minima] %[fx:mean]' info: 2>/dev/null",
                        window_, logo_area.w, logo_area.h, logo_area.x, logo_area.y));
        double darkest = 1, mean = 0;
        std::istringstream(text.output) >> darkest >> mean;
        return darkest < 0.5 && mean > 0.6;
    }

    bool lit(const Rgb& accent) const { return pixel(switch_disc).distance(accent) < lit_within; }

    std::filesystem::path home_;
    const std::filesystem::path pipe_dir_ = zuvo::build_settings::pipe_dir;
    std::string window_;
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
    window_ = find_visible_window("ZUVO", patience);
    ASSERT_FALSE(window_.empty()) << "no visible window named ZUVO";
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
    const auto netherlands = free_server_of("nl");
    // The page paints a moment after its stores run: clicks before go nowhere.
    ASSERT_TRUE(eventually([&] { return painted(); }, patience)) << "the page never painted";
    picture("home-window");
    click(country_button);
    keys("Down Down Return");
    ASSERT_TRUE(
        eventually([&] { return connect_label(**host, *item).ends_with(netherlands); }, patience))
        << "connect item: " << connect_label(**host, *item);

    click(big_switch);
    ASSERT_TRUE(
        eventually([&] { return daemon->must("state").starts_with("tunnel=up"); }, patience))
        << daemon->must("state");
    EXPECT_NE(daemon->must("config").find(fmt::format("endpoint={}:51820", netherlands)),
              std::string::npos)
        << daemon->must("config");
    EXPECT_TRUE(eventually([&] { return lit(vpn_accent); }, patience)) << "the switch never lit up";

    // The speed-test tab's switch is dark until its test runs.
    click(speedtest_tab);
    ASSERT_TRUE(eventually([&] { return !lit(vpn_accent) && !lit(speedtest_accent); }, patience));
    click(big_switch);
    ASSERT_TRUE(eventually([&] { return lit(speedtest_accent); }, patience))
        << "the speed test never ran";
    // It measured the upload and went dark again: the test is done.
    ASSERT_TRUE(eventually(
        [&] { return requests_to(speed, "/__up") > 0 && !lit(speedtest_accent); }, patience));
    picture("speedtest-window");
    EXPECT_GT(requests_to(speed, "/cdn-cgi/trace"), 0u);
    EXPECT_EQ(daemon->must("state").substr(0, 10), "tunnel=up ");

    // A press on a finished test starts the next one.
    const auto pinged = requests_to(speed, "/__down?bytes=0");
    EXPECT_EQ(pinged, 3u);
    click(big_switch);
    EXPECT_TRUE(
        eventually([&] { return requests_to(speed, "/__down?bytes=0") > pinged; }, patience));
}

} // namespace

// The whole road through the real program under Xvfb, as a user takes it, against the
// real stand-ins on the test build's fixed ports: the fake daemon in the build's pipe
// folder (with its request log), the fake account service with its server tree and the
// servers' ping listener, the speed-test server and the fake update servers; the tray
// through the test's own tray host; the page through clicks and keys on its window.
// One program start carries every step: the first start, an off right after an on,
// connecting, an on right after an off, the tray's other items while connected, picking
// another location while connected, a speed test, the daemon's faults with the recovery
// from each (printed as a table), and quitting from the tray.
#include "shell/src/main/tests/home_page.hpp"
#include "shell/src/main/tests/program_test.hpp"
#include "shell/src/main/tests/road/daemon_requests.hpp"
#include "shell/src/main/tests/road/fault_matrix.hpp"
#include "shell/src/main/tests/road/page_report.hpp"
#include "shell/src/main/tests/road/patience.hpp"
#include "shell/src/main/tests/road/processes.hpp"
#include "tools/fake-account-service/sample_servers.hpp"
#include "tools/fake-update-server/fake_update_server_process.hpp"
#include "tools/speedtest-server/speedtest_server.hpp"

#include <algorithm>
#include <boost/json.hpp>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono_literals;
using zuvo::fake_update::FakeUpdateServerProcess;
using zuvo::road::Clock;
using zuvo::road::eventually;
using zuvo::road::FaultRow;
using zuvo::road::PageReport;
using zuvo::road::since;
using zuvo::road::TrayRow;
using zuvo::speedtest_server::SpeedtestServer;
using zuvo::testing::HomePage;
using zuvo::testing::port_of;
namespace json = boost::json;

// The sample tree's server at this address, or an empty object.
json::object server_at(std::string_view ip) {
    for (const auto& country : zuvo::fake_account::sample_locations()) {
        for (const auto& city : country.at("children").as_array()) {
            for (const auto& server : city.at("children").as_array()) {
                if (server.at("ip").as_string() == ip) {
                    return server.as_object();
                }
            }
        }
    }
    return {};
}

// The id of the sample tree's country with a server at this address, or "".
std::string country_of(std::string_view ip) {
    for (const auto& country : zuvo::fake_account::sample_locations()) {
        for (const auto& city : country.at("children").as_array()) {
            for (const auto& server : city.at("children").as_array()) {
                if (server.at("ip").as_string() == ip) {
                    return std::string(country.at("id").as_string());
                }
            }
        }
    }
    return "";
}

// Whether a file under `folder` holds `text`, in UTF-8 or in the UTF-16 that the web
// view's storage keeps its values in.
bool some_file_holds(const std::filesystem::path& folder, const std::string& text) {
    std::string wide;
    for (const char c : text) {
        wide += c;
        wide += '\0';
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error)) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(in), {}};
        if (content.find(text) != std::string::npos || content.find(wide) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class Road : public zuvo::testing::ProgramTest {
  protected:
    void TearDown() override {
        if (HasFailure() && daemon_) {
            std::cout << "The daemon's last requests:\n";
            for (const auto& request : daemon_->request_log(last_seen_)) {
                std::cout << request.seq << " connection " << request.connection << " "
                          << request.kind << "\n";
            }
        }
        ProgramTest::TearDown();
    }

    PageReport report() const { return zuvo::road::read_page_report(*host_, *item_); }

    // Clicks a row of the tray's menu once it is all there and takes the click: one that
    // meets the menu while the page replaces it is refused, and tried again.
    bool click(TrayRow row) const {
        return eventually([&] { return zuvo::road::click_tray(*host_, *item_, row); });
    }

    // The tray names a server of the sample tree in its connect item; its address.
    std::string named_server() const {
        const auto label = report().connect_label;
        const auto ip = label.substr(label.rfind(' ') + 1);
        return server_at(ip).empty() ? "" : ip;
    }

    // The page reports the tunnel up, and the daemon has it up to the endpoint of
    // `config` when given (a new daemon has a key pair of its own).
    bool connected(const std::string& config = {}) const {
        return report().state() == "connected" && daemon_->must("state").starts_with("tunnel=up") &&
               (config.empty() || endpoint_of(daemon_->must("config")) == endpoint_of(config));
    }
    static std::string endpoint_of(const std::string& config) {
        const auto start = config.find("endpoint=");
        return start == std::string::npos ? ""
                                          : config.substr(start, config.find(' ', start) - start);
    }

    // The daemon's requests since the log was last read to, and the log read to their end.
    std::vector<zuvo::fake_daemon::LoggedRequest> requests_since_last_seen() {
        auto log = daemon_->request_log(last_seen_);
        last_seen_ = log.empty() ? last_seen_ : log.back().seq;
        return log;
    }
    static std::size_t count_of(std::span<const zuvo::fake_daemon::LoggedRequest> log,
                                std::string_view kind) {
        return static_cast<std::size_t>(
            std::ranges::count_if(log, [&](const auto& request) { return request.kind == kind; }));
    }
    // Waits until the page has asked for the status `polls` times more, and gives the
    // daemon's requests until then: the page has taken in what the daemon says by then.
    std::vector<zuvo::fake_daemon::LoggedRequest> after_polls(std::size_t polls) {
        std::vector<zuvo::fake_daemon::LoggedRequest> seen;
        const bool done = eventually([&] {
            const auto more = requests_since_last_seen();
            seen.insert(seen.end(), more.begin(), more.end());
            return count_of(seen, "GetStatus") >= polls;
        });
        EXPECT_TRUE(done) << "the page stopped asking for the status";
        return seen;
    }
    // Presses the switch and waits until the daemon has the tunnel down and the tray says
    // disconnected; `log` gets the daemon's requests up to three polls after that.
    void off_by_switch(std::vector<zuvo::fake_daemon::LoggedRequest>& log) {
        page_->click(zuvo::testing::big_switch);
        ASSERT_TRUE(eventually([&] {
            return daemon_->must("state").starts_with("tunnel=down") &&
                   report().state() == "disconnected";
        })) << report().tooltip
            << " / " << daemon_->must("state");
        log = requests_since_last_seen();
        const auto after = after_polls(3);
        log.insert(log.end(), after.begin(), after.end());
    }

  public:
    void first_start();
    void off_right_after_on();
    void off_while_the_daemon_acts_late();
    void connect_from_tray();
    void on_right_after_off();
    void tray_items_while_connected();
    void pick_another_location();
    void speed_test();
    void daemon_faults();
    void quit_from_tray();

  protected:
    // The request the daemon's log was last read to.
    std::uint64_t last_seen_ = 0;
    std::optional<FakeUpdateServerProcess> updates_;
    std::optional<SpeedtestServer> speed_;
    std::optional<HomePage> page_;
};

// 1. The first start registers a guest, shows the server tree, and the tray offers to
// connect to the server the page chose.
void Road::first_start() {
    ASSERT_NO_FATAL_FAILURE(start_program());
    const auto window = zuvo::testing::find_visible_window("ZUVO", patience);
    ASSERT_FALSE(window.empty()) << "no visible window named ZUVO";
    page_.emplace(window);
    ASSERT_TRUE(eventually([&] { return !named_server().empty(); }))
        << "connect item: " << report().connect_label;
    const auto label = report().connect_label;
    EXPECT_EQ(label, "Connect to " + named_server());
    EXPECT_TRUE(server_at(named_server()).at("free").as_bool()) << label;
    // Until the page reports a change, the tray shows its own first tooltip, "ZUVO".
    EXPECT_EQ(report().icon, zuvo::shell::TrayState::Disconnected) << report().tooltip;
    const auto guests = accounts();
    ASSERT_EQ(guests.size(), 1u) << json::serialize(guests);
    EXPECT_TRUE(guests[0].at("email").is_null());
}

// 1a. A click on the switch that turns the tunnel off right after it turned it on, before
// the page has seen a status of the new tunnel: the tunnel goes down and stays down.
void Road::off_right_after_on() {
    using zuvo::testing::big_switch;
    ASSERT_TRUE(eventually([&] { return page_->painted(); })) << "the page never painted";
    requests_since_last_seen();
    page_->click(big_switch);
    // The click target over the switch takes one press per 500 ms.
    const auto on = Clock::now();
    ASSERT_TRUE(eventually([&] {
        return daemon_->must("state").starts_with("tunnel=up") && since(on) > 550ms;
    })) << daemon_->must("state");
    // Polls after the off find the tunnel down and leave it so.
    std::vector<zuvo::fake_daemon::LoggedRequest> log;
    ASSERT_NO_FATAL_FAILURE(off_by_switch(log));
    EXPECT_TRUE(daemon_->must("state").starts_with("tunnel=down")) << daemon_->must("state");
    EXPECT_EQ(report().state(), "disconnected") << report().tooltip;
    EXPECT_TRUE(eventually([&] { return report().connect_label.starts_with("Connect to "); }))
        << report().connect_label;
    EXPECT_EQ(count_of(log, "Connect"), 1u);
    EXPECT_EQ(count_of(log, "Disconnect"), 1u);
}

// 1b. The daemon answers a connect or disconnect at once but acts on it 9 s later. The
// switch turns the tunnel on, and off again 7 s later, when the page has long had statuses
// that do not show the connect: the page does not take them for the tunnel's, so the off
// reaches the daemon; and once the daemon has acted on both, the tunnel up in between is
// not taken for one brought up elsewhere. The tunnel ends down, the page and the tray say
// so and never said connected after the off, and the daemon got one of each.
void Road::off_while_the_daemon_acts_late() {
    using zuvo::testing::big_switch;
    ASSERT_TRUE(eventually([&] { return report().state() == "disconnected"; })) << report().tooltip;
    daemon_->must("act-after 9000");
    requests_since_last_seen();
    std::vector<zuvo::fake_daemon::LoggedRequest> log;
    const auto sent = [&](std::string_view kind) {
        const auto more = requests_since_last_seen();
        log.insert(log.end(), more.begin(), more.end());
        return count_of(log, kind) > 0;
    };
    page_->click(big_switch);
    ASSERT_TRUE(eventually([&] { return sent("Connect"); })) << "the page sent no connect";
    const auto connect = Clock::now();
    ASSERT_TRUE(eventually([&] { return since(connect) >= 7s; }));
    ASSERT_TRUE(daemon_->must("state").starts_with("tunnel=down")) << "the daemon acted early";
    page_->click(big_switch);
    ASSERT_TRUE(eventually([&] { return sent("Disconnect"); })) << "the page sent no disconnect";
    // From the disconnect on: what the tray says, and whether the daemon had the tunnel up.
    std::vector<std::string> shown;
    bool was_up = false;
    const bool settled = eventually([&] {
        shown.push_back(report().state());
        const bool up = daemon_->must("state").starts_with("tunnel=up");
        was_up = was_up || up;
        return was_up && !up && report().state() == "disconnected";
    });
    daemon_->must("act-after 0");
    ASSERT_TRUE(settled) << report().tooltip << " / " << daemon_->must("state");
    const auto after = after_polls(3);
    log.insert(log.end(), after.begin(), after.end());
    EXPECT_TRUE(daemon_->must("state").starts_with("tunnel=down")) << daemon_->must("state");
    EXPECT_EQ(report().state(), "disconnected") << report().tooltip;
    EXPECT_TRUE(report().connect_label.starts_with("Connect to ")) << report().connect_label;
    EXPECT_EQ(std::ranges::count(shown, "connected"), 0);
    EXPECT_EQ(count_of(log, "Connect"), 1u);
    EXPECT_EQ(count_of(log, "Disconnect"), 1u);
}

// 2. Connecting: the daemon gets the configuration the page builds for the server, and
// the page says connected in the tray's text, tooltip and icon.
void Road::connect_from_tray() {
    const auto ip = named_server();
    const auto server = server_at(ip);
    ASSERT_TRUE(click(TrayRow::connect));
    ASSERT_TRUE(eventually([&] { return connected(); }))
        << report().tooltip << " / " << daemon_->must("state");
    const auto config = daemon_->must("config");
    EXPECT_NE(config.find(fmt::format("public_key={} ", server.at("key").as_string())),
              std::string::npos)
        << config;
    EXPECT_NE(config.find(fmt::format("endpoint={}:", ip)), std::string::npos) << config;
    EXPECT_TRUE(eventually([&] { return report().connect_label == "Disconnect from " + ip; }))
        << report().connect_label;
    EXPECT_TRUE(report().tooltip.ends_with("\nServer: " + ip)) << report().tooltip;
}

// 2a. From connected, a click on the switch that turns the tunnel off and one 0.7 s later
// that turns it on again, both before the page has seen a status of the tunnel down: the
// tunnel comes back up and stays up.
void Road::on_right_after_off() {
    using zuvo::testing::big_switch;
    ASSERT_TRUE(eventually([&] { return connected(); }));
    // Right after a poll, so that the next one comes after both clicks.
    requests_since_last_seen();
    ASSERT_TRUE(eventually([&] { return count_of(requests_since_last_seen(), "GetStatus") > 0; }));
    page_->click(big_switch);
    const auto off = Clock::now();
    ASSERT_TRUE(eventually([&] {
        return daemon_->must("state").starts_with("tunnel=down") && since(off) >= 700ms;
    })) << daemon_->must("state");
    page_->click(big_switch);
    auto log = requests_since_last_seen();
    const auto after = after_polls(3);
    log.insert(log.end(), after.begin(), after.end());
    EXPECT_TRUE(daemon_->must("state").starts_with("tunnel=up")) << daemon_->must("state");
    EXPECT_EQ(count_of(log, "Disconnect"), 1u);
    EXPECT_EQ(count_of(log, "Connect"), 1u);
    EXPECT_TRUE(eventually([&] { return connected(); }))
        << report().tooltip << " / " << daemon_->must("state");
    EXPECT_TRUE(eventually([&] { return report().connect_label.starts_with("Disconnect from "); }))
        << report().connect_label;
}

// 2b. While connected, the tray's settings, speed-test and open items and the settings tab
// change nothing of the tunnel: the page, the tray and the daemon go on saying connected,
// and the switch, back on the home tab, turns it off with one press.
void Road::tray_items_while_connected() {
    constexpr zuvo::testing::Spot home_tab{94, 683};
    constexpr zuvo::testing::Spot settings_tab{356, 683};
    using zuvo::testing::big_switch;
    using zuvo::testing::vpn_accent;
    ASSERT_TRUE(eventually([&] { return connected(); }));
    const auto config = daemon_->must("config");
    requests_since_last_seen();
    const auto shown = [] { return !zuvo::testing::find_visible_window("ZUVO").empty(); };
    const std::vector<std::pair<const char*, std::function<void()>>> items = {
        {"settings", [&] { ASSERT_TRUE(click(TrayRow::settings)); }},
        {"speed test", [&] { ASSERT_TRUE(click(TrayRow::speedtest)); }},
        {"open, twice",
         [&] {
             // The first hides the shown window, the second shows it again.
             ASSERT_TRUE(click(TrayRow::open));
             ASSERT_TRUE(eventually([&] { return !shown(); })) << "the window stayed shown";
             ASSERT_TRUE(click(TrayRow::open));
             ASSERT_TRUE(eventually(shown)) << "the window stayed hidden";
         }},
        {"the settings tab", [&] { page_->click(settings_tab); }},
    };
    for (const auto& [name, press] : items) {
        SCOPED_TRACE(name);
        press();
        if (HasFatalFailure()) {
            return;
        }
        const auto during = after_polls(3);
        EXPECT_TRUE(connected(config)) << report().tooltip << " / " << daemon_->must("state");
        EXPECT_TRUE(report().connect_label.starts_with("Disconnect from "))
            << report().connect_label;
        EXPECT_EQ(count_of(during, "Disconnect"), 0u);
    }
    page_->click(home_tab);
    ASSERT_TRUE(eventually([&] { return page_->lit(vpn_accent); }))
        << "the home tab's switch does not show the tunnel up";

    requests_since_last_seen();
    std::vector<zuvo::fake_daemon::LoggedRequest> log;
    ASSERT_NO_FATAL_FAILURE(off_by_switch(log));
    EXPECT_EQ(count_of(log, "Disconnect"), 1u);
    EXPECT_EQ(count_of(log, "Connect"), 0u);
    EXPECT_TRUE(daemon_->must("state").starts_with("tunnel=down")) << daemon_->must("state");
    EXPECT_EQ(report().state(), "disconnected") << report().tooltip;
    EXPECT_TRUE(eventually([&] { return !page_->lit(vpn_accent); }));
}

// 3. Picking a location of another country while connected: the tunnel goes down, then
// up to that country's server.
void Road::pick_another_location() {
    const auto label = report().connect_label;
    const auto current = label.substr(label.rfind(' ') + 1);
    const auto country = country_of(current) == "nl" ? "de" : "nl";
    const auto before = daemon_->request_log(last_seen_);
    last_seen_ = before.empty() ? last_seen_ : before.back().seq;

    // The page paints a moment after its stores run: clicks before go nowhere.
    ASSERT_TRUE(eventually([&] { return page_->painted(); })) << "the page never painted";
    page_->click(zuvo::testing::country_button);
    page_->click(zuvo::testing::country_row(country));
    // The country's servers are candidates; the tray names the one the page chose.
    std::string chosen;
    ASSERT_TRUE(eventually([&] {
        const auto now = report().connect_label;
        chosen = now.substr(now.rfind(' ') + 1);
        return country_of(chosen) == country && now == "Disconnect from " + chosen && connected() &&
               daemon_->must("config").find(fmt::format("endpoint={}:", chosen)) !=
                   std::string::npos;
    })) << report().connect_label
        << " / " << daemon_->must("config");
    EXPECT_TRUE(server_at(chosen).at("free").as_bool()) << chosen;
    EXPECT_TRUE(report().tooltip.ends_with("\nServer: " + chosen)) << report().tooltip;

    // Off first, then on again with the new server's configuration.
    const auto during = daemon_->request_log(last_seen_);
    last_seen_ = during.empty() ? last_seen_ : during.back().seq;
    const auto at = [&](std::string_view kind, std::size_t from = 0) {
        const auto found = std::find_if(
            during.begin() + static_cast<std::ptrdiff_t>(std::min(from, during.size())),
            during.end(), [&](const auto& request) { return request.kind == kind; });
        return static_cast<std::size_t>(found - during.begin());
    };
    const auto off = at("Disconnect");
    ASSERT_LT(off, during.size()) << "the tunnel was never taken down";
    EXPECT_EQ(at("Connect"), at("Connect", off)) << "connected again before going down";
    EXPECT_LT(at("SetConfig", off), at("Connect", off));
    EXPECT_LT(at("Connect", off), during.size());
}

// 4. A speed test from its tab runs to its end while the tunnel stays up, and the page
// keeps its score.
void Road::speed_test() {
    using zuvo::testing::requests_to;
    using zuvo::testing::speedtest_accent;
    using zuvo::testing::vpn_accent;
    // The speed-test tab's switch is dark until its test runs.
    page_->click(zuvo::testing::speedtest_tab);
    ASSERT_TRUE(
        eventually([&] { return !page_->lit(vpn_accent) && !page_->lit(speedtest_accent); }));
    page_->click(zuvo::testing::big_switch);
    // The switch lights up while the test runs; on a busy machine a short test may end
    // between two looks, which its upload then shows.
    ASSERT_TRUE(eventually([&] {
        return page_->lit(speedtest_accent) || requests_to(*speed_, "/__up") > 0;
    })) << "the speed test never ran ("
        << requests_to(*speed_, "/__down?bytes=0") << " pings)";
    // It measured the upload and went dark again: the test is done.
    ASSERT_TRUE(eventually(
        [&] { return requests_to(*speed_, "/__up") > 0 && !page_->lit(speedtest_accent); }));
    EXPECT_GT(requests_to(*speed_, "/cdn-cgi/trace"), 0u);
    EXPECT_TRUE(eventually([&] { return some_file_holds(home_ / "data", R"("id":"score_)"); }))
        << "no score in the page's storage";
    EXPECT_TRUE(connected());
}

// 5. Daemon faults while connected, each healed without a click: what the page shows,
// how long the recovery takes, and how the page's requests were answered.
void Road::daemon_faults() {
    struct Fault {
        std::string name;
        // Puts the fault in place; `look` lets the test watch the page meanwhile.
        std::function<void(const std::function<void()>& look)> inject;
        std::function<void()> heal;
        // The page shows a lasting fault before it is healed; a passing one is over when
        // `inject` returns.
        bool lasting = true;
        // The heal starts a new daemon process, whose log starts afresh.
        bool new_process = false;
    };
    const auto mode = [&](std::string name) {
        return [this, name](const std::function<void()>&) { daemon_->must("mode " + name); };
    };
    const auto normal = [&] { daemon_->must("mode normal"); };
    const std::vector<Fault> faults = {
        {"kill and restart", [&](const auto&) { daemon_->kill(); },
         [&] {
             daemon_.reset();
             start_daemon();
         },
         true, true},
        {"stall past the heartbeat", mode("stall"), normal},
        {"garbage frames", mode("garbage"), normal},
        {"version mismatch", mode("version2"), normal},
        {"five restarts in a row",
         [&](const auto& look) {
             // Each as soon as the program is back.
             for (int restart = 0; restart < 5; ++restart) {
                 daemon_->must("restart");
                 ASSERT_TRUE(eventually([&] {
                     look();
                     return daemon_->must("connections") != "0";
                 }));
             }
         },
         [] {}, false},
    };

    std::vector<FaultRow> rows;
    // The table goes out also when a fault fails part way.
    struct Printer {
        const std::vector<FaultRow>& rows;
        ~Printer() { std::cout << zuvo::road::format_fault_matrix(rows) << std::flush; }
    } printer{rows};
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        const auto config = daemon_->must("config");
        // The daemon's requests and connections so far; a killed one starts afresh.
        const auto before = daemon_->request_log(last_seen_);
        last_seen_ = before.empty() ? last_seen_ : before.back().seq;
        std::uint64_t known = 0;
        for (const auto& request : daemon_->request_log(0)) {
            known = std::max(known, request.connection);
        }
        FaultRow row;
        row.fault = fault.name;
        const auto start = Clock::now();
        // What the page reported while the daemon was faulty, in order, once each.
        std::vector<std::string> shown;
        const auto look = [&] {
            const auto state = report().state();
            if (state != "connected" && state != "unsettled" &&
                std::ranges::find(shown, state) == shown.end()) {
                if (shown.empty()) {
                    row.seen_after = since(start);
                }
                shown.push_back(state);
            }
        };
        fault.inject(look);
        if (HasFatalFailure()) {
            return;
        }
        if (fault.lasting) {
            ASSERT_TRUE(eventually([&] {
                look();
                return !shown.empty();
            })) << "the page never showed the fault";
            EXPECT_EQ(shown.front(), "connecting");
        }
        fault.heal();
        row.healthy_after = since(start);
        const auto healthy = Clock::now();
        const auto healthy_from = std::chrono::system_clock::now();
        if (fault.new_process) {
            known = 0;
            last_seen_ = 0;
        }
        ASSERT_TRUE(eventually([&] {
            look();
            return connected(config);
        })) << "still "
            << report().state() << " / " << daemon_->must("state");
        row.recovered_after = since(healthy);
        row.page_during = shown.empty() ? "(too short to see)" : shown.front();
        for (std::size_t i = 1; i < shown.size(); ++i) {
            row.page_during += ", " + shown[i];
        }
        const auto during = daemon_->request_log(last_seen_);
        row.requests = zuvo::road::tally(during, known, healthy_from);
        last_seen_ = during.empty() ? last_seen_ : during.back().seq;
        EXPECT_EQ(row.requests.answered_once, row.requests.healthy);
        rows.push_back(row);
    }
}

// 8. Quitting from the tray ends the program with 0 and leaves no process of it behind,
// while every stand-in still answers.
void Road::quit_from_tray() {
    const auto children = zuvo::road::descendants(program_->pid());
    ASSERT_TRUE(zuvo::road::quit_through_tray(*host_, *item_))
        << zuvo::road::tray_menu_problem(*host_, *item_);
    ASSERT_TRUE(eventually([&] { return !program_->running(); }));
    EXPECT_EQ(program_->exit_code(), 0);
    EXPECT_TRUE(eventually([&] { return std::ranges::none_of(children, zuvo::road::alive); }))
        << children.size() << " processes of the program remain";

    EXPECT_TRUE(daemon_->must("state").starts_with("tunnel="));
    EXPECT_EQ(accounts().size(), 1u);
    EXPECT_NO_THROW(updates_->must("requests"));
}

TEST_F(Road, FromTheFirstStartThroughASpeedTestAndDaemonFaultsToQuitting) {
    ASSERT_NO_FATAL_FAILURE(start_daemon());
    ASSERT_NO_FATAL_FAILURE(start_page_stand_ins());
    auto updates = FakeUpdateServerProcess::start(
        {"--port", std::to_string(port_of(zuvo::build_settings::ota_base_url)), "--release-port",
         std::to_string(port_of(ZUVO_UPDATER_BASE_URL))});
    ASSERT_TRUE(updates) << updates.error();
    // Every speed-test provider and the resolver are this one server; its downloads are
    // short and paced so that a test takes a few seconds.
    speed_.emplace(
        SpeedtestServer::Options{.port = port_of(zuvo::build_settings::speedtest_cloudflare_url),
                                 .provider_body_limit = 4 << 20,
                                 .provider_rate = 2 << 20});
    updates_.emplace(std::move(*updates));

    for (const auto& [name, step] : std::vector<std::pair<const char*, void (Road::*)()>>{
             {"first start", &Road::first_start},
             {"off right after on", &Road::off_right_after_on},
             {"off while the daemon acts late", &Road::off_while_the_daemon_acts_late},
             {"connect from the tray", &Road::connect_from_tray},
             {"on right after off", &Road::on_right_after_off},
             {"tray items while connected", &Road::tray_items_while_connected},
             {"connect again from the tray", &Road::connect_from_tray},
             {"pick another location", &Road::pick_another_location},
             {"speed test", &Road::speed_test},
             {"daemon faults", &Road::daemon_faults},
             {"quit from the tray", &Road::quit_from_tray},
         }) {
        SCOPED_TRACE(name);
        (this->*step)();
        if (HasFatalFailure()) {
            return;
        }
    }
}

} // namespace

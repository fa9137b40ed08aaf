// The page's bundle updates through the real program under Xvfb, against the fake
// update server on the test build's fixed ports. A bundle offered at start is
// downloaded, activated and the program starts anew on it; a bundle offered while the
// page runs is downloaded in the background and applied when a close request hides
// the window, with the page's settings carried over to the bundle's origin and the
// tunnel left up. The bundles are a small page that reports its local storage. An
// update server that holds the check or a file at start, or trickles a file, holds the
// start only within the boot's bound: the page, a downloaded copy of the real one, goes on to its
// home screen with its bundle store as it was, and a later silent check gets the bundle.
#include "shell/src/main/tests/home_page.hpp"
#include "shell/src/main/tests/program_test.hpp"
#include "tools/fake-update-server/fake_update_server_process.hpp"
#include "tools/http-server/server.hpp"

#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>

// Last: Xlib defines macros such as None and Bool.
#include "shell/src/main/tests/close_request.hpp"

namespace {

using namespace std::chrono_literals;
using zuvo::fake_update::FakeUpdateServerProcess;
using zuvo::testing::eventually;
using zuvo::testing::find_visible_window;
namespace json = boost::json;
namespace settings = zuvo::build_settings;

// The boot gives up on an update server that holds it after 10 s and goes on within
// 15 s, the rest being room for a loaded machine. How soon the home screen is drawn
// after that is the machine's pace alone (9 s seen at a load of 30 on 8 cores), so the
// test only waits for it.
constexpr auto went_on_within = 15s;
// A silent check that meets a server still holding its request waits the client's
// own minute before the next one asks.
constexpr auto silent_patience = 150s;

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

class PageUpdatesGui : public zuvo::testing::ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        reports_.route("POST", "/carried",
                       zuvo::test_http::reply(
                           {.status = 204, .headers = {{"Access-Control-Allow-Origin", "*"}}}));
    }

    // The program with its standard error kept for the failure messages.
    void start_program_keeping_its_errors() {
        program_.emplace(home_ / "stderr.txt");
        ASSERT_TRUE(program_->started());
    }

    // The user connects through the tray once the page has chosen a server.
    void connect_through_tray() {
        item_ = host_->wait_for_item(patience);
        ASSERT_TRUE(item_) << "the page never brought the tray";
        ASSERT_TRUE(eventually(
            [&] { return connect_label().find(" 127.0.1.") != std::string::npos; }, patience));
        ASSERT_TRUE(click_connect());
        ASSERT_TRUE(
            eventually([&] { return daemon_->must("state").starts_with("tunnel=up"); }, patience))
            << daemon_->must("state");
    }

    // A bundle of one page that paints itself green and reports its local storage. The
    // page is held to the program's policy: its script is a file of the bundle, and it
    // reports to the one plain-http address the test build's policy admits.
    std::filesystem::path write_bundle(const std::string& name) {
        const auto folder = home_ / name;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "index.html")
            << R"(<!doctype html><html><head><style>html,body{margin:0;height:100%;)"
               R"(background:#00ff00}</style></head><body><script src="/report.js"></script>)"
               R"(</body></html>)";
        std::ofstream(folder / "report.js") << fmt::format(
            R"(fetch("{}", {{method: "POST", body: JSON.stringify(Object.assign({{}}, localStorage))}})
  .catch(() => {{}});)",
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

    // A downloaded copy of the real page as the active bundle, as an earlier update
    // leaves it.
    void install_active_bundle(const std::string& hash) const {
        std::filesystem::create_directories(ota_dir() / "bundles");
        std::filesystem::copy(ZUVO_UI_DIST_DIR, ota_dir() / "bundles" / hash,
                              std::filesystem::copy_options::recursive);
        std::ofstream(ota_dir() / "state.json") << fmt::format(R"({{
  "activeBundleHash": "{}",
  "pendingBundleHash": null,
  "activeVersion": "0.9.0",
  "pendingVersion": null,
  "runtimeVersion": "8",
  "binaryVersion": "0.9.0"
}})",
                                                               hash);
    }

    // The bundle store's state file and the active bundle's folder, byte for byte. A
    // silent download under way has its staging folder beside them.
    std::map<std::string, std::string> bundle_store(const std::string& active) const {
        std::map<std::string, std::string> store{
            {"state.json", read_file(ota_dir() / "state.json")}};
        const auto folder = ota_dir() / "bundles" / active;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            store[std::filesystem::relative(entry.path(), ota_dir()).string()] =
                entry.is_directory() ? "/" : read_file(entry.path());
        }
        return store;
    }

    // The entries that differ between two looks at the store, by name.
    static std::string changes(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after) {
        std::string changed;
        for (const auto& [name, bytes] : before) {
            const auto now = after.find(name);
            if (now == after.end() || now->second != bytes) {
                changed += name + (now == after.end() ? " (gone)\n" : " (changed)\n");
            }
        }
        for (const auto& [name, bytes] : after) {
            if (!before.contains(name)) {
                changed += name + " (new)\n";
            }
        }
        return changed;
    }

    zuvo::test_http::Server reports_{
        {.port = zuvo::testing::port_of(settings::page_extra_connect_sources)}};
};

TEST_F(PageUpdatesGui, ABundleFoundAtStartIsActivatedAndTheProgramStartsAnewOnIt) {
    const std::string hash = "b007b007b007b007";
    auto server = FakeUpdateServerProcess::start({"--port", "47805", "--release-port", "47806",
                                                  "--dir", write_bundle("bundle").native(),
                                                  "--version", "1.0.1", "--bundle-hash", hash});
    ASSERT_TRUE(server) << server.error();
    ASSERT_NO_FATAL_FAILURE(start_program_keeping_its_errors());

    ASSERT_TRUE(reports_.wait_for_requests(1, patience))
        << "the bundle's page never ran; update server:\n"
        << fmt::format("{}", fmt::join(server->requests(), "\n")) << "\n"
        << stderr_text();
    EXPECT_TRUE(program_->running()) << "a relaunch replaces the process; it does not end it";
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
    ASSERT_NO_FATAL_FAILURE(start_daemon());
    ASSERT_NO_FATAL_FAILURE(start_page_stand_ins());
    ASSERT_NO_FATAL_FAILURE(start_program_keeping_its_errors());
    ASSERT_NO_FATAL_FAILURE(connect_through_tray());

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

    // A close request hides the window; the hidden window reloads onto the bundle. The
    // page marks the bundle for the next hide once its download has answered, which on
    // a loaded machine may come after the state file names it: a hide before finds
    // nothing to apply, so the request is made again (each hides the window again).
    const auto window = find_visible_window("ZUVO", 30s);
    ASSERT_FALSE(window.empty());
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(eventually(
        [&] {
            zuvo::testing::request_close(display.get(), std::stoul(window));
            return reports_.wait_for_requests(1, 5s);
        },
        patience))
        << "the bundle's page never ran\n"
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
    EXPECT_TRUE(daemon_->must("state").starts_with("tunnel=up")) << daemon_->must("state");
    EXPECT_TRUE(program_->running());
}

// Where the program update's sheet draws, in the 450 x 715 window: its main button
// ("Download & Install"), which gives way to the error box when the update fails, and
// "Remind Me Later" at its foot.
constexpr zuvo::testing::Spot install_button{225, 600};
constexpr zuvo::testing::Spot install_button_edge{40, 600};
constexpr zuvo::testing::Spot later_button{225, 667};

// The program file as the build left it: its bytes and which file it is.
std::string program_file_identity() {
    struct stat info {};
    ::stat(ZUVO_CLIENT_PATH, &info);
    return fmt::format("{}:{}:{}", info.st_dev, info.st_ino, read_file(ZUVO_CLIENT_PATH).size()) +
           read_file(ZUVO_CLIENT_PATH);
}

// The demo's road: the program update server offers a release at start, and the user
// installs it. The program runs from its build's own file, so the update is refused
// before anything is fetched; the file stays as the build made it, and the window goes
// on as before.
TEST_F(PageUpdatesGui, AProgramUpdateLeavesTheBuildsProgramFileAndTheWindowUsable) {
    auto server = FakeUpdateServerProcess::start(
        {"--port", "47805", "--release-port", "47806", "--release", "1.0.1"});
    ASSERT_TRUE(server) << server.error();
    ASSERT_NO_FATAL_FAILURE(start_daemon());
    ASSERT_NO_FATAL_FAILURE(start_page_stand_ins());
    const auto built = program_file_identity();
    ASSERT_NO_FATAL_FAILURE(start_program_keeping_its_errors());
    const auto window = find_visible_window("ZUVO", patience);
    ASSERT_FALSE(window.empty()) << stderr_text();
    const zuvo::testing::HomePage home(window);
    const auto requests = [&] { return fmt::format("{}", fmt::join(server->requests(), "\n")); };

    // The page offers the release in its sheet: the solid main button is the sheet's
    // only large patch of one colour that the backdrop does not cover.
    ASSERT_TRUE(eventually([&] { return requests().find("/shell/windows-") != std::string::npos; },
                           patience))
        << requests();
    std::optional<zuvo::testing::PageColour> button;
    ASSERT_TRUE(eventually(
        [&] {
            const auto left = home.pixel(install_button_edge);
            const auto middle = home.pixel({install_button.x + 150, install_button.y});
            if (left.distance(middle) < 10 && left.distance(home.pixel({225, 300})) > 60) {
                button = left;
            }
            return button.has_value();
        },
        patience))
        << "the update's sheet never came\n"
        << stderr_text();

    home.click(install_button);
    ASSERT_TRUE(eventually([&] { return home.pixel(install_button_edge).distance(*button) > 60; },
                           patience))
        << "the sheet never showed the refusal\n"
        << stderr_text();
    EXPECT_EQ(requests().find("/releases/"), std::string::npos) << "the release was fetched";
    EXPECT_TRUE(program_file_identity() == built) << "the build's program file changed";
    EXPECT_TRUE(program_->running());

    // The sheet closes, the home screen is drawn and the tunnel connects from the tray.
    home.click(later_button);
    ASSERT_TRUE(eventually([&] { return home.painted(); }, patience))
        << "the home screen was never drawn again\n"
        << stderr_text();
    ASSERT_NO_FATAL_FAILURE(connect_through_tray());
    EXPECT_TRUE(program_file_identity() == built);
}

// Whether the page has sent the account service anything yet.
bool account_service_asked(const zuvo::fake_account::FakeAccountService& service) {
    const auto log = zuvo::testing::run_command("curl -s --max-time 10 " + service.base_url() +
                                                "/control/requests");
    return parse_object(log.output).contains("requests") &&
           !parse_object(log.output).at("requests").as_array().empty();
}

struct HoldingServer {
    const char* name;
    // The fault the server starts with, and the line that ends it.
    const char* fault;
    const char* healthy;
    // A part of the request line the server logs as it begins to hold the page.
    const char* held_request;
    // Files the bundle holds besides its page, of this many bytes each.
    int more_files = 0;
    std::size_t more_file_size = 0;
    friend std::ostream& operator<<(std::ostream& out, const HoldingServer& server) {
        return out << server.name;
    }
};

class HoldingUpdateServer : public PageUpdatesGui,
                            public ::testing::WithParamInterface<HoldingServer> {};

TEST_P(HoldingUpdateServer, HoldsTheStartOnlyWithinTheBootsBound) {
    const std::string active = "ac71ce00ac71ce00";
    install_active_bundle(active);
    const std::string offered = "0ffe7ed00ffe7ed0";
    const auto bundle = write_bundle("bundle");
    for (int file = 0; file < GetParam().more_files; ++file) {
        std::ofstream(bundle / fmt::format("part-{:03}.bin", file))
            << std::string(GetParam().more_file_size, 'z');
    }
    auto server = FakeUpdateServerProcess::start({"--port", "47805", "--release-port", "47806",
                                                  "--dir", bundle.native(), "--version", "1.0.1",
                                                  "--bundle-hash", offered});
    ASSERT_TRUE(server) << server.error();
    server->must(GetParam().fault);
    ASSERT_NO_FATAL_FAILURE(start_daemon());
    ASSERT_NO_FATAL_FAILURE(start_page_stand_ins());
    const auto before = bundle_store(active);

    const auto started = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(start_program_keeping_its_errors());
    // When the page's boot check reached the server, when the server began to hold
    // the page, and when the page went on: its stores start only after the boot
    // check, and their first request goes to the account service. The time before
    // the check is the program's own start, which no update server has a part in.
    const auto now = [] { return std::chrono::steady_clock::now(); };
    std::optional<std::chrono::steady_clock::time_point> asked;
    std::optional<std::chrono::steady_clock::time_point> held;
    std::optional<std::chrono::steady_clock::time_point> went_on;
    ASSERT_TRUE(eventually(
        [&] {
            const auto log = fmt::format("{}", fmt::join(server->requests(), "\n"));
            if (!asked && log.find("/check ") != std::string::npos) {
                asked = now();
            }
            if (!held && log.find(GetParam().held_request) != std::string::npos) {
                held = now();
            }
            if (held && !went_on && account_service_asked(*service_)) {
                went_on = now();
            }
            return went_on.has_value();
        },
        patience))
        << (held ? "the page never went on\n" : "the update server was never asked\n")
        << fmt::format("{}", fmt::join(server->requests(), "\n")) << "\n"
        << stderr_text();
    const auto window = find_visible_window("ZUVO", patience);
    ASSERT_FALSE(window.empty()) << stderr_text();
    const zuvo::testing::HomePage home(window);
    ASSERT_TRUE(eventually([&] { return home.painted(); }, patience))
        << "the home screen was never drawn\n"
        << stderr_text();
    const auto drawn = now();
    const auto seconds = [](auto duration) {
        return std::chrono::duration<double>(duration).count();
    };
    std::printf("%s: the boot check reached the server %.1f s after start, the server began "
                "to hold the page %.1f s after start, the page went on %.1f s later, and the "
                "home screen was drawn %.1f s after the boot check reached the server (%.1f s "
                "after start)\n",
                GetParam().name, seconds(*asked - started), seconds(*held - started),
                seconds(*went_on - *held), seconds(drawn - *asked), seconds(drawn - started));
    EXPECT_LT(*went_on - *held, went_on_within);

    ASSERT_NO_FATAL_FAILURE(connect_through_tray());
    EXPECT_EQ(changes(before, bundle_store(active)), "");

    // Once the server behaves, a silent check downloads the bundle for the next hide.
    server->must(GetParam().healthy);
    EXPECT_TRUE(eventually([&] { return text_at(ota_state(), "pendingBundleHash") == offered; },
                           silent_patience))
        << json::serialize(ota_state()) << "\n"
        << fmt::format("{}", fmt::join(server->requests(), "\n"));
    EXPECT_EQ(text_at(ota_state(), "activeBundleHash"), active);
    EXPECT_TRUE(program_->running());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HoldingUpdateServer,
    ::testing::Values(HoldingServer{"check never answered", "fault check no-answer",
                                    "fault check none", "/check 0"},
                      HoldingServer{"file download stalled", "fault file * stall",
                                    "fault file * none", ".html 200"},
                      // One byte a second, for as many seconds as the file has bytes.
                      HoldingServer{"file download trickling", "fault file * trickle 1000000 1000",
                                    "fault file * none", ".html 200"},
                      // Each file of 140 KiB in 140 pieces 67 ms apart, just inside the
                      // bound on its own: the bound holds for the download as a whole.
                      HoldingServer{"each of 27 files trickling", "fault file * trickle 140 67",
                                    "fault file * none", "/check 200", 25, 140 * 1024},
                      // Each small file answered only after 9.5 s.
                      HoldingServer{"each of 8 files answered late", "fault file * late 9500",
                                    "fault file * none", "/check 200", 6, 1024}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

} // namespace

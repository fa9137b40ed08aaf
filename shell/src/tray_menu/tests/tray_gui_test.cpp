// The tray of a real shell under Xvfb, seen from our own tray host on a private
// session bus: when it appears, what its menu, tooltip and icon show as the page
// reports language, window and connection state, and what the clicks do.
#include "appshell/tray/icon_pixmap.hpp"
#include "shell/src/main/tests/process.hpp"
#include "shell/src/tray_menu/state_icons.hpp"
#include "tools/tray-host/test_tray_host.hpp"

#include <array>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The child is spawned with this process's environment, so it inherits the display and session-bus
// settings in force at the moment of spawning.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using zuvo::shell::TrayState;
using zuvo::testing::eventually;
using zuvo::testing::find_visible_window;
using zuvo::testing::run_command;
using zuvo::tools::shown_label;
using zuvo::tools::TestTrayHost;
using zuvo::tools::TrayItemRef;
using zuvo::tools::TrayMenuNode;

// The upper bound for every wait below; each wait returns as soon as its condition holds.
constexpr auto patience = 60s;

// The argument of register_tray_translations: the language key under lang, plus one text per menu
// item.
const char* const english =
    R"({"lang":"en_US","open":"Open","minimize":"Minimize","connect":"Connect",)"
    R"("disconnect":"Disconnect","disconnectFrom":"Disconnect from","connectWith":"Connect to",)"
    R"("speedtest":"Speed test","settings":"Settings","quit":"Quit"})";
const char* const german =
    R"({"lang":"de_DE","open":"Öffnen","minimize":"Minimieren","connect":"Verbinden",)"
    R"("disconnect":"Trennen","disconnectFrom":"Trennen von","connectWith":"Verbinden mit",)"
    R"("speedtest":"Speedtest","settings":"Einstellungen","quit":"Beenden"})";

// The test program with its standard input and output on pipes.
class TrayApp {
  public:
    // Pipes connect the child's standard input and output to this process. Each side closes the
    // ends it does not use, so the reader sees end of file once the child's output closes.
    TrayApp() {
        int to_child[2];
        int from_child[2];
        EXPECT_EQ(pipe(to_child), 0);
        EXPECT_EQ(pipe(from_child), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        char* const argv[] = {const_cast<char*>(ZUVO_TRAY_TEST_APP), nullptr};
        // ZUVO_TRAY_TEST_APP is the program's path, also passed as argv[0].
        EXPECT_EQ(posix_spawn(&pid_, ZUVO_TRAY_TEST_APP, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(to_child[0]);
        close(from_child[1]);
        input_ = to_child[1];
        // The reader thread starts last and owns the read end of the output pipe.
        reader_ = std::thread([this, fd = from_child[0]] { read_lines(fd); });
    }

    ~TrayApp() {
        // Closing the input first gives the child end of file on its commands. A child that has
        // not exited by itself is then terminated and reaped.
        close(input_);
        if (pid_ > 0 && !exit_code_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        // Waits for the reader, which ends when the child's output pipe closes.
        reader_.join();
    }

    // Sends one command to the dispatcher and waits for its answer line.
    std::string command(const std::string& name, const std::string& arguments) {
        // Each command is one line holding the name and the JSON arguments. The answer arrives as
        // "ANSWER name result", and the result, such as "r null" or "e " followed by a message, is
        // returned.
        const std::string line = name + " " + arguments + "\n";
        EXPECT_EQ(write(input_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        // Yields "no answer" when the wait times out or the output ends first.
        return wait_for_line("ANSWER " + name + " ").value_or("no answer");
    }

    // The first unseen line starting with the prefix, without the prefix.
    std::optional<std::string> wait_for_line(const std::string& prefix) {
        std::unique_lock lock(mutex_);
        std::optional<std::string> found;
        // Searches all buffered lines, not only the oldest, so lines meant for other prefixes stay
        // queued. The match is erased, so each line is consumed once. The wait also stops as soon
        // as the output has closed.
        changed_.wait_for(lock, patience, [&] {
            for (auto it = lines_.begin(); it != lines_.end(); ++it) {
                if (it->starts_with(prefix)) {
                    found = it->substr(prefix.size());
                    lines_.erase(it);
                    return true;
                }
            }
            return closed_;
        });
        return found;
    }

    // The exit code once the program has ended by itself, or none.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout) {
        // Polls without blocking. A normal exit code is kept as is, and a death by signal becomes
        // 128 plus the signal number.
        const bool ended = eventually(
            [&] {
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    // Storing the code also tells the destructor not to kill or wait again.
                    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                }
                return exit_code_.has_value();
            },
            timeout);
        return ended ? exit_code_ : std::nullopt;
    }

  private:
    // Splits the byte stream into lines without their newline; any text after the last newline at
    // end of file is dropped.
    void read_lines(int fd) {
        std::string pending;
        std::array<char, 4096> buffer;
        ssize_t got = 0;
        while ((got = read(fd, buffer.data(), buffer.size())) > 0) {
            pending.append(buffer.data(), static_cast<std::size_t>(got));
            std::size_t end = 0;
            while ((end = pending.find('\n')) != std::string::npos) {
                // Each line is queued under the lock, and waiters are woken for every line.
                std::lock_guard lock(mutex_);
                lines_.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
                changed_.notify_all();
            }
        }
        close(fd);
        std::lock_guard lock(mutex_);
        // Set after the loop, so a waiter whose prefix never came stops at once.
        closed_ = true;
        changed_.notify_all();
    }

    pid_t pid_ = 0;
    int input_ = -1;
    std::optional<int> exit_code_;
    std::thread reader_;
    // Guards lines_ and closed_, the only state shared with the reader thread.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    bool closed_ = false;
};

// The top-level menu rows as a user reads them: separators become "----", and every other row
// becomes its label as shown_label renders it.
std::vector<std::string> menu_texts(const TrayMenuNode& root) {
    std::vector<std::string> texts;
    for (const auto& child : root.children) {
        texts.push_back(child.type == "separator" ? "----" : shown_label(child.label));
    }
    return texts;
}

// Converts an expected image into the ARGB bytes the tray host reports, so icons can be compared
// byte for byte.
std::vector<std::uint8_t> argb_of(const zuvo::shell::RgbaImage& image) {
    return appshell::argb32_from_rgba({image.width, image.height, image.pixels});
}

// The visible window named ZUVO, or empty.
std::string visible_window() {
    return find_visible_window("ZUVO");
}

// The window icon's pixel as X sees it (ARGB), or none.
std::optional<std::uint32_t> window_icon_pixel(const std::string& window, int x, int y) {
    std::istringstream numbers(
        run_command("xprop -id " + window + " -f _NET_WM_ICON 32c _NET_WM_ICON").output);
    std::string skip;
    std::getline(numbers, skip, '=');
    std::vector<std::uint64_t> values;
    std::string value;
    while (std::getline(numbers, value, ',')) {
        // stoull skips the space after each comma.
        values.push_back(std::stoull(value));
    }
    if (values.size() < 2) {
        return std::nullopt;
    }
    const std::uint64_t width = values[0];
    const std::size_t at = 2 + static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
    if (at >= values.size()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(values[at]);
}

class TrayGui : public ::testing::Test {
  protected:
    // The test tray host starts before the program, so the tray can register at once. The first
    // PAGE line shows the page has loaded, and it is consumed here.
    void SetUp() override {
        auto started = TestTrayHost::start();
        ASSERT_TRUE(started) << started.error();
        host = std::move(*started);
        app = std::make_unique<TrayApp>();
        ASSERT_TRUE(app->wait_for_line("PAGE ")) << "the page never loaded";
    }

    // Registers English and German and selects English: the tray appears.
    TrayItemRef english_tray() {
        // Each accepted command answers "r null".
        EXPECT_EQ(app->command("register_tray_translations", english), "r null");
        EXPECT_EQ(app->command("register_tray_translations", german), "r null");
        EXPECT_EQ(app->command("set_tray_language", R"({"lang":"en_US"})"), "r null");
        // Waits until the host sees a tray item; if none comes, the expectation fails and an empty
        // reference is returned.
        const auto item = host->wait_for_item(patience);
        EXPECT_TRUE(item) << "no tray after a language with texts";
        return item.value_or(TrayItemRef{});
    }

    // Polls because menu updates reach the host over the bus after the command has already
    // answered.
    bool menu_reads(const TrayItemRef& item, const std::vector<std::string>& expected) {
        return eventually(
            [&] {
                const auto menu = host->menu_layout(item);
                return menu && menu_texts(*menu) == expected;
            },
            patience);
    }

    std::string connect_text(const TrayItemRef& item) {
        const auto menu = host->menu_layout(item);
        // Row 2 is the connect item only in the full seven-row menu; any other layout yields an
        // empty string.
        return menu && menu->children.size() == 7 ? shown_label(menu->children[2].label) : "";
    }

    std::int32_t menu_id(const TrayItemRef& item, std::size_t row) {
        const auto menu = host->menu_layout(item);
        // Returns -1 when the menu or the row is missing.
        return menu && row < menu->children.size() ? menu->children[row].id : -1;
    }

    std::unique_ptr<TestTrayHost> host;
    std::unique_ptr<TrayApp> app;
};

TEST_F(TrayGui, AppearsOnlyOnceTheSelectedLanguageHasTexts) {
    EXPECT_EQ(app->command("register_tray_translations", english), "r null");
    // fr_FR has no texts, and an empty language is no language, so neither may build the tray.
    EXPECT_EQ(app->command("set_tray_language", R"({"lang":"fr_FR"})"), "r null");
    EXPECT_EQ(app->command("set_tray_language", R"({"lang":""})"), "r null");
    // A rejected call changes nothing either.
    EXPECT_EQ(app->command("set_tray_language", "{}").substr(0, 2), "e ");
    std::this_thread::sleep_for(300ms); // time for a wrongly made tray to register
    EXPECT_TRUE(host->items().empty());

    EXPECT_EQ(app->command("set_tray_language", R"({"lang":"en_US"})"), "r null");
    const auto item = host->wait_for_item(patience);
    ASSERT_TRUE(item) << "no tray after a language with texts";
    EXPECT_EQ(host->string_property(*item, "Id"), "zuvo-tray");
    // A desktop that lists its icons by name shows the window's title.
    EXPECT_EQ(host->string_property(*item, "Title"), "ZUVO");
    const auto tooltip = host->tooltip(*item);
    ASSERT_TRUE(tooltip) << tooltip.error();
    EXPECT_EQ(tooltip->title, "ZUVO");
    const auto pixmaps = host->icon_pixmap(*item);
    // The tray offers exactly one 32-pixel pixmap, the Disconnected icon, since no state has been
    // reported yet.
    ASSERT_TRUE(pixmaps && pixmaps->size() == 1u);
    EXPECT_EQ((*pixmaps)[0].width, 32);
    EXPECT_EQ((*pixmaps)[0].argb, argb_of(zuvo::shell::tray_state_icon(TrayState::Disconnected)));
    // The window is shown at start, so the first item offers to minimise it.
    EXPECT_TRUE(menu_reads(
        *item, {"Minimize", "----", "Connect", "Speed test", "Settings", "----", "Quit"}));

    // A language switch re-texts the same tray; one without texts keeps them.
    EXPECT_EQ(app->command("register_tray_translations", german), "r null");
    EXPECT_EQ(app->command("set_tray_language", R"({"lang":"de_DE"})"), "r null");
    EXPECT_TRUE(menu_reads(*item, {"Minimieren", "----", "Verbinden", "Speedtest", "Einstellungen",
                                   "----", "Beenden"}));
    // tr_TR has no registered texts; the pause gives any wrong re-text time to land before the
    // German menu is checked again.
    EXPECT_EQ(app->command("set_tray_language", R"({"lang":"tr_TR"})"), "r null");
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(menu_reads(*item, {"Minimieren", "----", "Verbinden", "Speedtest", "Einstellungen",
                                   "----", "Beenden"}));
    EXPECT_EQ(host->items().size(), 1u) << "the tray is never built twice";
}

TEST_F(TrayGui, MenuTextsWithoutALanguageSelectCurrent) {
    // There is no lang and no minimize text, so the call selects "current" and builds the tray.
    // The first row shows the open text even though the window is visible.
    EXPECT_EQ(app->command("set_tray_menu_texts",
                           R"({"open":"Auf_machen","connect":"C","disconnect":"D",)"
                           R"("disconnectFrom":"DF","connectWith":"CW","speedtest":"S",)"
                           R"("settings":"E","quit":"Q"})"),
              "r null");
    const auto item = host->wait_for_item(patience);
    ASSERT_TRUE(item);
    // `open` stands in for `minimize`; underscores show as typed.
    EXPECT_TRUE(menu_reads(*item, {"Auf_machen", "----", "C", "S", "E", "----", "Q"}));
}

// One state report as JSON arguments, together with the connect text, tooltip and icon state it
// must lead to.
struct StateCase {
    const char* arguments;
    const char* connect_text;
    const char* tooltip;
    TrayState icon;
};

TEST_F(TrayGui, FollowsEveryStateReport) {
    const auto item = english_tray();
    const auto window = visible_window();
    ASSERT_FALSE(window.empty());

    // A null server drops the address from Disconnect. "Connected" with a capital letter is no
    // known state, so it gives the Disconnected icon and plain Connect. An empty tooltip is shown
    // empty, while a missing or null one falls back to ZUVO. An empty server still yields "Connect
    // to " with its space. disconnecting counts as Busy, and an unknown state as Disconnected.
    const StateCase cases[] = {
        {R"({"state":"connected","tooltip":"Connected to Berlin","server":"10.0.0.1"})",
         "Disconnect from 10.0.0.1", "Connected to Berlin", TrayState::Connected},
        {R"({"state":"connecting","server":"10.0.0.1"})", "Connect to 10.0.0.1", "ZUVO",
         TrayState::Busy},
        {R"({"state":"connected","tooltip":null,"server":null})", "Disconnect", "ZUVO",
         TrayState::Connected},
        {R"({"state":"Connected","tooltip":""})", "Connect", "", TrayState::Disconnected},
        {R"({"state":"error","server":""})", "Connect to ", "ZUVO", TrayState::Error},
        {R"({"state":"disconnecting","tooltip":"ünïcødé ✓","server":"my_server"})",
         "Connect to my_server", "ünïcødé ✓", TrayState::Busy},
        {R"({"state":"whatever"})", "Connect", "ZUVO", TrayState::Disconnected},
    };
    for (const StateCase& c : cases) {
        // Names the report being tested in each failure message.
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(app->command("set_tray_connection_state", c.arguments), "r null");
        EXPECT_TRUE(eventually([&] { return connect_text(item) == c.connect_text; }, patience))
            << connect_text(item);
        EXPECT_TRUE(eventually(
            [&] {
                const auto tooltip = host->tooltip(item);
                return tooltip && tooltip->title == c.tooltip;
            },
            patience));
        const auto expected_icon = argb_of(zuvo::shell::tray_state_icon(c.icon));
        EXPECT_TRUE(eventually(
            [&] {
                const auto pixmaps = host->icon_pixmap(item);
                return pixmaps && pixmaps->size() == 1 && (*pixmaps)[0].argb == expected_icon;
            },
            patience));
        // The window's icon carries the same bar, in the middle of its bottom edge.
        const auto colour = zuvo::shell::state_colour(c.icon);
        // Packs the opaque state colour into X's ARGB word; for Connected, 107, 158, 138 gives
        // 0xff6b9e8a. Point (64, 112) lies inside the window icon's bar, which covers rows 108 to
        // 119 and columns 8 to 119.
        const std::uint32_t argb = 0xff000000u | std::uint32_t{colour[0]} << 16 |
                                   std::uint32_t{colour[1]} << 8 | colour[2];
        EXPECT_TRUE(
            eventually([&] { return window_icon_pixel(window, 64, 112) == argb; }, patience));
    }
    // Without a state the call is refused and nothing changes.
    EXPECT_EQ(app->command("set_tray_connection_state", R"({"tooltip":"x"})").substr(0, 2), "e ");
    // The last accepted report left the tooltip at ZUVO.
    EXPECT_EQ(host->tooltip(item)->title, "ZUVO");
}

TEST_F(TrayGui, ClicksReachThePageAndTheWindow) {
    const auto item = english_tray();
    ASSERT_TRUE(menu_reads(
        item, {"Minimize", "----", "Connect", "Speed test", "Settings", "----", "Quit"}));

    // Row 2 is connect; clicking it only tells the page, which the program prints as a PAGE line.
    ASSERT_TRUE(host->click(item, menu_id(item, 2)));
    EXPECT_EQ(app->wait_for_line("PAGE "), R"({"event":"tray-toggle-vpn","payload":null})");

    const std::vector<std::string> open_texts{"Open",     "----", "Connect", "Speed test",
                                              "Settings", "----", "Quit"};
    const std::vector<std::string> minimize_texts{"Minimize", "----", "Connect", "Speed test",
                                                  "Settings", "----", "Quit"};

    // "open" hides the shown window.
    ASSERT_FALSE(visible_window().empty());
    // Row 0 acts on the window, and the re-text follows the new visibility.
    ASSERT_TRUE(host->click(item, menu_id(item, 0)));
    EXPECT_TRUE(eventually([] { return visible_window().empty(); }, patience));
    EXPECT_TRUE(menu_reads(item, open_texts));

    // The icon's primary action stands for the double-click: it toggles the window.
    ASSERT_TRUE(host->activate(item));
    EXPECT_TRUE(eventually([] { return !visible_window().empty(); }, patience));
    EXPECT_TRUE(menu_reads(item, minimize_texts));
    ASSERT_TRUE(host->activate(item));
    EXPECT_TRUE(eventually([] { return visible_window().empty(); }, patience));
    EXPECT_TRUE(menu_reads(item, open_texts));
    // The secondary action does nothing.
    ASSERT_TRUE(host->secondary_activate(item));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(visible_window().empty());

    // "speedtest" brings the hidden window up and tells the page where to go; the
    // first item keeps offering to open it.
    ASSERT_TRUE(host->click(item, menu_id(item, 3)));
    EXPECT_EQ(app->wait_for_line("PAGE "), R"({"event":"tray-navigate","payload":"/speedtest"})");
    EXPECT_TRUE(eventually([] { return !visible_window().empty(); }, patience));
    EXPECT_TRUE(menu_reads(item, open_texts));

    ASSERT_TRUE(host->click(item, menu_id(item, 4)));
    EXPECT_EQ(app->wait_for_line("PAGE "), R"({"event":"tray-navigate","payload":"/settings"})");

    // "open" asks the window itself, not its own text: the shown window hides.
    ASSERT_TRUE(host->click(item, menu_id(item, 0)));
    EXPECT_TRUE(eventually([] { return visible_window().empty(); }, patience));
    EXPECT_TRUE(menu_reads(item, open_texts));
}

TEST_F(TrayGui, QuitEndsTheProgramWithExitCodeZero) {
    const auto item = english_tray();
    ASSERT_TRUE(menu_reads(
        item, {"Minimize", "----", "Connect", "Speed test", "Settings", "----", "Quit"}));
    (void)host->click(item, menu_id(item, 6)); // the reply may not outlive the program
    // Once wait_for_exit has recorded the exit, the destructor no longer sends SIGTERM.
    EXPECT_EQ(app->wait_for_exit(patience), 0);
}

TEST(TrayGuiWithoutDesktopTray, ShowsUpWhenTheDesktopsTrayStartsLater) {
    // No tray host is running yet, so the language and a connected state are set while nothing can
    // show them.
    TrayApp app;
    ASSERT_TRUE(app.wait_for_line("PAGE "));
    EXPECT_EQ(app.command("register_tray_translations", english), "r null");
    EXPECT_EQ(app.command("set_tray_language", R"({"lang":"en_US"})"), "r null");
    EXPECT_EQ(app.command("set_tray_connection_state", R"({"state":"connected","server":"a"})"),
              "r null");

    // Although it starts late, the host must still receive the registration, with the state and
    // visibility already applied: Minimize and "Disconnect from a".
    auto host = TestTrayHost::start();
    ASSERT_TRUE(host) << host.error();
    const auto item = (*host)->wait_for_item(patience);
    ASSERT_TRUE(item) << "the tray never registered with the late desktop tray";
    EXPECT_TRUE(eventually(
        [&] {
            const auto menu = (*host)->menu_layout(*item);
            return menu && menu_texts(*menu) == std::vector<std::string>{
                                                    "Minimize",   "----",     "Disconnect from a",
                                                    "Speed test", "Settings", "----",
                                                    "Quit"};
        },
        patience));
}

TEST(TrayGuiWithoutSessionBus, CommandsStillAnswerNull) {
    // The child alone loses its session bus: the tray cannot be made, the page
    // never hears of it, and the program goes on.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(bus, nullptr) << "run under tools/test-bus/run-on-test-bus";
    // Copied because the setenv below may replace the string that getenv pointed to.
    const std::string saved = bus;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zuvo-bus", 1);
    // The bad address is in force only while the child is spawned. Restoring it afterwards keeps
    // this process and later tests on the real bus.
    TrayApp app;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    ASSERT_TRUE(app.wait_for_line("PAGE "));
    EXPECT_EQ(app.command("register_tray_translations", english), "r null");
    EXPECT_EQ(app.command("set_tray_language", R"({"lang":"en_US"})"), "r null");
    EXPECT_EQ(app.command("set_tray_connection_state", R"({"state":"error","tooltip":"t"})"),
              "r null");
    EXPECT_EQ(app.command("set_tray_menu_texts",
                          R"({"open":"O","connect":"C","disconnect":"D","disconnectFrom":"DF",)"
                          R"("connectWith":"CW","speedtest":"S","settings":"E","quit":"Q"})"),
              "r null");
    // Selecting "current" after set_tray_menu_texts must still answer normally.
    EXPECT_EQ(app.command("set_tray_language", R"({"lang":"current"})"), "r null");
    // An unrelated command shows that the dispatcher still runs.
    EXPECT_EQ(app.command("vpn_get_app_version", "{}"), R"(r "0.9.0")") << "still answering";
}

} // namespace

/*
 * Drives the tray controller through TrayCells, with a recording host in place of the desktop
 * tray. A tray is created once an application handle is set and the selected language has
 * registered texts. After that, changes of language, window visibility and connection state
 * re-text the existing menu items and repaint the tray and window icons. The host records each
 * created spec, icon and tooltip and keeps the five menu items it handed out. Each item starts as
 * "initial", so an untouched item is easy to spot. Language keys must be stored and matched byte
 * for byte.
 */
#include "shell/src/tray_menu/state_icons.hpp"
#include "shell/src/tray_menu/tests/english_texts.hpp"
#include "shell/src/tray_menu/tray_controller.hpp"

#include <gtest/gtest.h>

namespace zuvo::shell {
namespace {

using testing::english_texts;
using testing::german_texts;

// Keeps only the latest text given to the item.
struct RecordingItem : TrayMenuItem {
    std::string text;
    bool set_text(std::string_view t) override {
        text = t;
        return true;
    }
};

// Collects every icon and tooltip pushed to the tray, in order.
struct RecordingIcon : TrayIcon {
    std::vector<RgbaImage> icons;
    std::vector<std::string> tooltips;
    bool set_icon(const RgbaImage& image) override {
        icons.push_back(image);
        return true;
    }
    bool set_tooltip(std::string_view text) override {
        tooltips.emplace_back(text);
        return false; // a failure the tray must shrug off
    }
};

struct RecordingHost : TrayHost {
    // When set, create_tray fails as a host without a tray would.
    bool fail_create = false;
    std::vector<TrayIconSpec> created;
    std::vector<RgbaImage> window_icons;
    std::shared_ptr<RecordingIcon> icon;
    std::map<std::string, std::shared_ptr<RecordingItem>> items;

    // Each successful call builds fresh items, so a second creation would replace the ones held in
    // items and icon.
    std::optional<BuiltTray> create_tray(const TrayIconSpec& spec) override {
        if (fail_create) {
            return std::nullopt;
        }
        created.push_back(spec);
        icon = std::make_shared<RecordingIcon>();
        for (const char* id : {"open", "connect", "speedtest", "settings", "quit"}) {
            items[id] = std::make_shared<RecordingItem>();
            items[id]->text = "initial";
        }
        // The items are returned in the order open, connect, speedtest, settings, quit.
        return BuiltTray{icon,
                         {items["open"], items["connect"], items["speedtest"], items["settings"],
                          items["quit"]}};
    }
    bool set_main_window_icon(const RgbaImage& image) override {
        window_icons.push_back(image);
        return true;
    }
    // Throws through map::at if no tray has been created yet.
    std::string text(const char* id) { return items.at(id)->text; }
};

class TrayControllerTest : public ::testing::Test {
  protected:
    TrayCells cells;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();

    // Registers English and German but selects no language, so no tray exists when a test starts.
    void SetUp() override {
        set_tray_app_handle(cells, host);
        register_tray_translations(cells, "en_US", english_texts());
        register_tray_translations(cells, "de_DE", german_texts());
    }
};

TEST_F(TrayControllerTest, CreatesTrayOnceLanguageHasTexts) {
    set_tray_language(cells, "fr_FR");
    EXPECT_TRUE(host->created.empty());

    set_tray_language(cells, "en_US");
    ASSERT_EQ(host->created.size(), 1u);
    const TrayIconSpec& spec = host->created[0];
    EXPECT_EQ(spec.id, "zuvo-tray");
    EXPECT_EQ(spec.tooltip, "ZUVO");
    EXPECT_EQ(spec.icon, tray_state_icon(TrayState::Disconnected));
    // The false argument agrees with the window never having been marked visible, so the first
    // item reads Open.
    EXPECT_EQ(spec.menu,
              tray_menu_entries(english_texts(), false, TrayState::Disconnected, std::nullopt));
    ASSERT_EQ(host->window_icons.size(), 1u);
    EXPECT_EQ(host->window_icons[0], window_state_icon(TrayState::Disconnected));

    // Later refreshes only re-text; a language without texts keeps what shows.
    set_tray_language(cells, "de_DE");
    set_tray_language(cells, "fr_FR");
    EXPECT_EQ(host->created.size(), 1u);
    EXPECT_EQ(host->text("open"), "Öffnen");
    EXPECT_EQ(host->text("quit"), "Beenden");
}

TEST_F(TrayControllerTest, NothingWithoutApplicationHandle) {
    set_tray_app_handle(cells, nullptr);
    set_tray_language(cells, "en_US");
    set_tray_connection_state(cells, "connected", "tip", "x");
    EXPECT_TRUE(host->created.empty());
    EXPECT_TRUE(host->window_icons.empty());
}

TEST_F(TrayControllerTest, FailedCreationKeepsNothingAndIsRetried) {
    host->fail_create = true;
    set_tray_language(cells, "en_US");
    // A failed creation stores neither icon nor items and skips the window icon, so the next
    // build_or_refresh_tray tries again.
    EXPECT_FALSE(cells.tray_icon.get());
    EXPECT_FALSE(cells.tray_menu_items.get().has_value());
    EXPECT_TRUE(host->window_icons.empty());

    host->fail_create = false;
    build_or_refresh_tray(cells);
    EXPECT_EQ(host->created.size(), 1u);
}

TEST_F(TrayControllerTest, RegisteringSelectedLanguageWaitsForRefresh) {
    set_tray_language(cells, "en_US");
    TrayTexts changed = english_texts();
    changed.quit = "Exit";
    // Registering texts for the language already selected only changes the stored texts. The items
    // keep their old text until something refreshes the tray.
    register_tray_translations(cells, "en_US", changed);
    EXPECT_EQ(host->text("quit"), "initial");
    // Marking the window visible is such a refresh: quit now reads Exit, and the open item offers
    // Minimize.
    set_window_visible(cells, true);
    EXPECT_EQ(host->text("quit"), "Exit");
    EXPECT_EQ(host->text("open"), "Minimize");
}

TEST_F(TrayControllerTest, MenuTextsUnderCurrentWhileAnotherLanguageShows) {
    set_tray_language(cells, "en_US");
    TrayTexts other = german_texts();
    // Stores the texts under the key "current", with minimize replaced by open. en_US stays
    // selected, so the English texts stay on screen.
    set_tray_menu_texts(cells, other);
    EXPECT_EQ(cells.tray_language.get(), "en_US");
    EXPECT_EQ(host->text("open"), "Open");
    other.minimize = other.open;
    EXPECT_EQ(cells.tray_translations.get().at("current"), other);
}

TEST_F(TrayControllerTest, MenuTextsSelectCurrentWhenNoLanguage) {
    TrayTexts texts = german_texts();
    texts.minimize = "never shown";
    set_window_visible(cells, true);
    // With no language selected, set_tray_menu_texts selects "current" itself and builds the tray.
    // The window is visible, so the first item shows the minimize text, which here is the open
    // text.
    set_tray_menu_texts(cells, texts);
    EXPECT_EQ(cells.tray_language.get(), "current");
    ASSERT_EQ(host->created.size(), 1u);
    EXPECT_EQ(host->created[0].menu[0].text, "Öffnen"); // open stands in for minimize
}

TEST_F(TrayControllerTest, StateBeforeTrayIsShownAtCreationButNotTooltip) {
    // A state report made before any tray exists already repaints the window icon. The tray built
    // later uses that state and server, but starts with the default tooltip rather than the
    // reported one.
    set_tray_connection_state(cells, "connected", "Connected to Berlin", "10.0.0.1");
    ASSERT_EQ(host->window_icons.size(), 1u);
    EXPECT_EQ(host->window_icons[0], window_state_icon(TrayState::Connected));

    set_tray_language(cells, "en_US");
    ASSERT_EQ(host->created.size(), 1u);
    EXPECT_EQ(host->created[0].tooltip, "ZUVO");
    EXPECT_EQ(host->created[0].icon, tray_state_icon(TrayState::Connected));
    EXPECT_EQ(host->created[0].menu[2].text, "Disconnect from 10.0.0.1");
}

TEST_F(TrayControllerTest, StateReportRepaintsAndRetexts) {
    set_tray_language(cells, "en_US");
    // connecting counts as Busy and offers to connect to the server. Each report sets the icon and
    // the tooltip once, and a missing tooltip falls back to ZUVO.
    set_tray_connection_state(cells, "connecting", std::nullopt, "10.0.0.1");
    EXPECT_EQ(host->text("connect"), "Connect to 10.0.0.1");
    set_tray_connection_state(cells, "connected", "Protected", "10.0.0.1");
    EXPECT_EQ(host->text("connect"), "Disconnect from 10.0.0.1");
    // State names match case-sensitively: "Connected" is not connected, so it falls back to
    // Disconnected with the plain Connect text.
    set_tray_connection_state(cells, "Connected", std::nullopt, std::nullopt);
    EXPECT_EQ(host->text("connect"), "Connect");

    EXPECT_EQ(host->icon->tooltips, (std::vector<std::string>{"ZUVO", "Protected", "ZUVO"}));
    ASSERT_EQ(host->icon->icons.size(), 3u);
    EXPECT_EQ(host->icon->icons[0], tray_state_icon(TrayState::Busy));
    EXPECT_EQ(host->icon->icons[1], tray_state_icon(TrayState::Connected));
    EXPECT_EQ(host->icon->icons[2], tray_state_icon(TrayState::Disconnected));
    // Index 2 is the second report, after the creation icon and the connecting report.
    ASSERT_EQ(host->window_icons.size(), 4u); // creation plus three reports
    EXPECT_EQ(host->window_icons[2], window_state_icon(TrayState::Connected));
}

TEST_F(TrayControllerTest, HidingRetextsOpenItem) {
    // Visibility set before the tray exists decides the first item's text at creation.
    set_window_visible(cells, true);
    set_tray_language(cells, "en_US");
    EXPECT_EQ(host->created[0].menu[0].text, "Minimize");
    set_window_visible(cells, false);
    EXPECT_EQ(host->text("open"), "Open");
}

class UnusualLanguageKey : public TrayControllerTest,
                           public ::testing::WithParamInterface<std::string> {};

TEST_P(UnusualLanguageKey, IsStoredAndSelectedExactlyAsGiven) {
    TrayTexts texts = german_texts();
    // The quit text carries the key, so a lookup under the wrong key shows up in the menu, where
    // index 6 holds quit.
    texts.quit = "Quit for " + GetParam();
    register_tray_translations(cells, GetParam(), texts);
    EXPECT_EQ(cells.tray_translations.get().at(GetParam()), texts);

    set_tray_language(cells, GetParam());
    EXPECT_EQ(cells.tray_language.get(), GetParam());
    ASSERT_EQ(host->created.size(), 1u);
    EXPECT_EQ(host->created[0].menu[6].text, texts.quit);
}

// The keys differ only by space or case, use non-ASCII text or the key "current", or are long
// (4096 bytes). The last one is an eleven-byte string holding NUL characters, built with an
// explicit length so that construction does not stop at the first NUL.
INSTANTIATE_TEST_SUITE_P(Keys, UnusualLanguageKey,
                         ::testing::Values(" ", "en_US ", "EN_us", "tr-TR", "türkçe", "current",
                                           std::string(4096, 'k'), std::string("nul\0inside", 11)));

// An empty key is kept in the map, yet selecting it builds nothing.
TEST_F(TrayControllerTest, EmptyLanguageKeyIsStoredButSelectsNothing) {
    register_tray_translations(cells, "", english_texts());
    EXPECT_EQ(cells.tray_translations.get().count(""), 1u);
    set_tray_language(cells, "");
    EXPECT_TRUE(host->created.empty()) << "an empty language is no language";
}

} // namespace
} // namespace zuvo::shell

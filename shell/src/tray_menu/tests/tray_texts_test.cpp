/*
 * Tests the pure text functions the tray menu is built from, using English texts from a test
 * helper. Table-driven cases fix how a state string maps to TrayState and how the connect row
 * combines state and optional server. Single tests cover the open row, the tooltip and the
 * seven-row menu, whose separators sit second and sixth.
 */
#include "shell/src/tray_menu/tests/english_texts.hpp"
#include "shell/src/tray_menu/tray_state.hpp"
#include "shell/src/tray_menu/tray_texts.hpp"

#include <gtest/gtest.h>
#include <ostream>

namespace zuvo::shell {
namespace {

using testing::english_texts;

// One row of the state-mapping table; PrintTo shows only the quoted text, so the empty and
// trailing-space cases stay apart in failure output.
struct StateCase {
    const char* text;
    TrayState state;
};

void PrintTo(const StateCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class TrayStateFromTextTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(TrayStateFromTextTest, MapsExactly) {
    EXPECT_EQ(tray_state_from_text(GetParam().text), GetParam().state);
}

// Matching is exact: a capital letter, a trailing space and the empty string all fall back to
// Disconnected, while both connecting and disconnecting count as Busy.
INSTANTIATE_TEST_SUITE_P(Texts, TrayStateFromTextTest,
                         ::testing::Values(StateCase{"connected", TrayState::Connected},
                                           StateCase{"connecting", TrayState::Busy},
                                           StateCase{"disconnecting", TrayState::Busy},
                                           StateCase{"error", TrayState::Error},
                                           StateCase{"disconnected", TrayState::Disconnected},
                                           StateCase{"Connected", TrayState::Disconnected},
                                           StateCase{"ERROR", TrayState::Disconnected},
                                           StateCase{"connected ", TrayState::Disconnected},
                                           StateCase{"", TrayState::Disconnected}));

struct ConnectCase {
    TrayState state;
    std::optional<std::string> server;
    const char* expected;
};

void PrintTo(const ConnectCase& c, std::ostream* os) {
    *os << c.expected;
}

class ConnectItemTextTest : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectItemTextTest, ReadsStateAndServer) {
    const auto& c = GetParam();
    EXPECT_EQ(connect_item_text(english_texts(), c.state, c.server), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectItemTextTest,
    ::testing::Values(ConnectCase{TrayState::Connected, "10.0.0.1", "Disconnect from 10.0.0.1"},
                      ConnectCase{TrayState::Busy, "10.0.0.1", "Connect to 10.0.0.1"},
                      ConnectCase{TrayState::Error, "10.0.0.1", "Connect to 10.0.0.1"},
                      ConnectCase{TrayState::Connected, std::nullopt, "Disconnect"},
                      ConnectCase{TrayState::Disconnected, std::nullopt, "Connect"},
                      // An empty server is still a server: the space stays.
                      ConnectCase{TrayState::Disconnected, "", "Connect to "},
                      ConnectCase{TrayState::Connected, "", "Disconnect from "}));

// The open row names what a click would do: a shown window offers Minimize, a hidden one Open.
TEST(TrayTexts, OpenItemFollowsVisibility) {
    EXPECT_EQ(open_item_text(english_texts(), false), "Open");
    EXPECT_EQ(open_item_text(english_texts(), true), "Minimize");
}

// Only a missing tooltip falls back to the product name; an empty string is kept as given.
TEST(TrayTexts, TooltipFallsBackToProductName) {
    EXPECT_EQ(tooltip_text(std::nullopt), "ZUVO");
    EXPECT_EQ(tooltip_text("Connected to Berlin"), "Connected to Berlin");
    EXPECT_EQ(tooltip_text(""), "");
}

// Each entry is a separator flag, an id matching those handle_tray_menu_event checks, and a text;
// separators have empty id and text.
TEST(TrayTexts, MenuHasSevenRowsInOrder) {
    const std::vector<TrayMenuEntry> expected{{false, "open", "Minimize"},
                                              {true, "", ""},
                                              {false, "connect", "Disconnect from 10.0.0.1"},
                                              {false, "speedtest", "Speed test"},
                                              {false, "settings", "Settings"},
                                              {true, "", ""},
                                              {false, "quit", "Quit"}};
    EXPECT_EQ(tray_menu_entries(english_texts(), true, TrayState::Connected, "10.0.0.1"), expected);
}

} // namespace
} // namespace zuvo::shell

// The real program under Xvfb with its real page and our own tray host: the page
// registers its languages and selects one at start, so the tray appears with its
// texts; the first item follows the window, and "quit" ends the program with 0.
#include "appshell/tray/icon_pixmap.hpp"
#include "shell/src/main/tests/client_program.hpp"
#include "shell/src/main/tests/process.hpp"
#include "shell/src/tray_menu/state_icons.hpp"
#include "tools/tray-host/test_tray_host.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using zuvo::shell::TrayState;
using zuvo::testing::eventually;
using zuvo::testing::find_visible_window;
using zuvo::tools::shown_label;
using zuvo::tools::TestTrayHost;
using zuvo::tools::TrayItemRef;

constexpr auto patience = 60s;

bool window_shown() {
    return !find_visible_window("ZUVO").empty();
}

std::vector<std::string> menu_texts(const TestTrayHost& host, const TrayItemRef& item) {
    std::vector<std::string> texts;
    if (const auto menu = host.menu_layout(item)) {
        for (const auto& child : menu->children) {
            texts.push_back(child.type == "separator" ? "----" : shown_label(child.label));
        }
    }
    return texts;
}

TEST(TrayProgramGui, ThePageBringsTheTrayAndQuitEndsTheProgram) {
    const auto home =
        std::filesystem::temp_directory_path() / ("zuvo-tray-" + std::to_string(::getpid()));
    zuvo::testing::use_fresh_home(home);

    auto host = TestTrayHost::start();
    ASSERT_TRUE(host) << host.error();
    zuvo::testing::ClientProgram program;
    ASSERT_TRUE(program.started());

    const auto item = (*host)->wait_for_item(patience);
    ASSERT_TRUE(item) << "the page never brought the tray";
    EXPECT_EQ((*host)->string_property(*item, "Id"), "zuvo-tray");
    // A desktop that lists its icons by name shows the product's name, as the window does.
    ASSERT_TRUE(eventually(window_shown, patience));
    EXPECT_EQ((*host)->string_property(*item, "Title"), "ZUVO");

    // Seven rows with the page's texts, separators second and sixth.
    std::vector<std::string> shown;
    ASSERT_TRUE(eventually(
        [&] {
            shown = menu_texts(**host, *item);
            return shown.size() == 7;
        },
        patience));
    for (std::size_t row = 0; row < shown.size(); ++row) {
        EXPECT_EQ(shown[row] == "----", row == 1 || row == 5) << row;
        EXPECT_FALSE(shown[row].empty()) << row;
    }

    // The page reports its state at start; whatever it is, the icon is one of ours.
    const auto pixmaps = (*host)->icon_pixmap(*item);
    ASSERT_TRUE(pixmaps && pixmaps->size() == 1u);
    bool known_icon = false;
    for (const TrayState state :
         {TrayState::Disconnected, TrayState::Busy, TrayState::Connected, TrayState::Error}) {
        const auto image = zuvo::shell::tray_state_icon(state);
        known_icon |= (*pixmaps)[0].argb ==
                      appshell::argb32_from_rgba({image.width, image.height, image.pixels});
    }
    EXPECT_TRUE(known_icon);

    // The window is shown at start; the first item hides it and changes its text.
    ASSERT_TRUE(eventually(window_shown, patience));
    const auto menu = (*host)->menu_layout(*item);
    ASSERT_TRUE(menu && menu->children.size() == 7);
    const std::string minimize = shown[0];
    ASSERT_TRUE((*host)->click(*item, menu->children[0].id));
    EXPECT_TRUE(eventually([] { return !window_shown(); }, patience));
    EXPECT_TRUE(eventually([&] { return menu_texts(**host, *item).at(0) != minimize; }, patience));

    (void)(*host)->click(*item, menu->children[6].id); // the reply may not outlive it
    ASSERT_TRUE(eventually([&] { return !program.running(); }, patience));
    EXPECT_EQ(program.exit_code(), 0);
    std::filesystem::remove_all(home);
}

} // namespace

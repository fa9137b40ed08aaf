/*
 * Checks that the window-mode text is stored exactly as given. Only an empty text or exact "tray"
 * counts as tray mode, while a change of case, a leading space or a longer word does not.
 */
#include "shell/src/lib/window_mode.hpp"

#include <gtest/gtest.h>
#include <string>

namespace zuvo::shell {
namespace {

struct ModeCase {
    std::string text;
    bool tray;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class WindowModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(WindowModeTest, TrayOnlyForEmptyOrExactTray) {
    WindowMode mode;
    mode.set(GetParam().text);
    EXPECT_EQ(mode.is_tray_mode(), GetParam().tray);
    EXPECT_EQ(mode.get(), GetParam().text); // stored unchanged
}

INSTANTIATE_TEST_SUITE_P(Texts, WindowModeTest,
                         ::testing::Values(ModeCase{"", true}, ModeCase{"tray", true},
                                           ModeCase{"Tray", false}, ModeCase{"window", false},
                                           ModeCase{" tray", false}, ModeCase{"trays", false}));

// It reads the process-wide value, so it expects no earlier test in the same run to have left a
// text there.
TEST(WindowMode, StartsEmptyInTrayMode) {
    EXPECT_EQ(window_mode().get(), "");
    EXPECT_TRUE(is_tray_mode());
}

} // namespace
} // namespace zuvo::shell

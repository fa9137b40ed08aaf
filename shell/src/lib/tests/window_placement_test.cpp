/*
 * Tests the placement arithmetic on its own, with a 1920 x 1080 monitor at the origin, the 450 x
 * 715 main window and a taskbar on each edge, plus the fallback row used when the taskbar query
 * failed. The scale cases check how the 8-pixel margin and the 48-pixel fallback row are scaled
 * and truncated. Two single tests check that huge coordinates wrap and that a huge scale saturates
 * the margin.
 */
#include "shell/src/lib/window_placement.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <ostream>

namespace zuvo::shell {
namespace {

struct PlacementCase {
    const char* name;
    double scale;
    std::optional<WindowSize> outer;
    TaskbarPosition taskbar;
    WindowPosition expected;
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.name;
}

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, PlacesBesideTaskbar) {
    const auto& c = GetParam();
    const MonitorGeometry monitor{0, 0, 1920, 1080, c.scale};
    EXPECT_EQ(window_position_near_tray(monitor, c.outer, c.taskbar), c.expected);
}

constexpr WindowSize main_window{450, 715};
constexpr TaskbarPosition bottom_48{1920, 48, TaskbarEdge::Bottom};
constexpr TaskbarPosition failed{0, 0, TaskbarEdge::QueryFailed};

// The corner x is 1920 - 450 - 8 = 1462 and the base row 1080 - 715 - 8 = 357. Top gives 8 + 48 =
// 56, Left gives 8 + 62 = 70 and Right gives 1462 - 62 = 1400. QueryFailed drops the margin for a
// 48 row: 1080 - 715 - 48 = 317. A NaN scale makes both scaled values 0, giving 1470 and 365.
INSTANTIATE_TEST_SUITE_P(
    Edges, PlacementTest,
    ::testing::Values(
        PlacementCase{"Bottom", 1.0, main_window, bottom_48, {1462, 309}},
        PlacementCase{"Top", 1.0, main_window, {1920, 48, TaskbarEdge::Top}, {1462, 56}},
        PlacementCase{"Left", 1.0, main_window, {62, 1080, TaskbarEdge::Left}, {70, 357}},
        PlacementCase{"Right", 1.0, main_window, {62, 1080, TaskbarEdge::Right}, {1400, 357}},
        PlacementCase{"QueryFailed", 1.0, main_window, failed, {1462, 317}},
        PlacementCase{"QueryFailedScaled", 1.5, main_window, failed, {1458, 293}},
        // Margins 8.8, 10 and 14 truncate to 8, 10 and 14.
        PlacementCase{"Scale1_1", 1.1, main_window, bottom_48, {1462, 309}},
        PlacementCase{"Scale1_25", 1.25, main_window, bottom_48, {1460, 307}},
        PlacementCase{"Scale1_75", 1.75, main_window, bottom_48, {1456, 303}},
        // An unreadable size counts as 340 x 540, not the configured size.
        PlacementCase{"UnreadableSize", 1.0, std::nullopt, bottom_48, {1572, 484}},
        PlacementCase{"NanScale",
                      std::numeric_limits<double>::quiet_NaN(),
                      main_window,
                      failed,
                      {1470, 365}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Placement, ArithmeticWrapsInsteadOfOverflowing) {
    // The monitor's x sits at the signed maximum, so the right-edge sum must wrap. y is 100 - 0 -
    // 48 = 52, from the fallback row with a zero-size window.
    const MonitorGeometry monitor{std::numeric_limits<std::int32_t>::max(), 0, 1000, 100, 1.0};
    const auto got = window_position_near_tray(monitor, WindowSize{0, 0}, failed);
    // 2147483647 + 1000 - 8 wraps past the top of the signed range.
    EXPECT_EQ(got.x, std::numeric_limits<std::int32_t>::min() + 991);
    EXPECT_EQ(got.y, 52);
}

TEST(Placement, HugeScaleClampsMargin) {
    // 8 x 1e12 is far past the 32-bit range, so the margin becomes the signed maximum.
    const MonitorGeometry monitor{0, 0, 1920, 1080, 1e12};
    const auto got = window_position_near_tray(monitor, main_window, bottom_48);
    // The margin saturates at the largest signed 32-bit value before wrapping.
    EXPECT_EQ(got.x, static_cast<std::int32_t>(1920u - 450u - 2147483647u));
}

} // namespace
} // namespace zuvo::shell

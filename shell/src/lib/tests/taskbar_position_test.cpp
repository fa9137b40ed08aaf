/*
 * taskbar_from_work_area finds the taskbar from the strip of the monitor that the work area leaves
 * out. Rectangles are given as x, y, width and height. For example, a 1920x1080 monitor with a
 * 1920x1032 work area at the top leaves a strip 1920 wide and 48 high at the bottom. Equal
 * rectangles give QueryFailed.
 */
#include "shell/src/lib/taskbar_position.hpp"

#include <gtest/gtest.h>
#include <ostream>

namespace zuvo::shell {
namespace {

struct TaskbarCase {
    const char* name;
    ScreenRect monitor;
    ScreenRect work_area;
    TaskbarPosition expected;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const TaskbarCase& c, std::ostream* os) {
    *os << c.name;
}

class TaskbarFromWorkAreaTest : public ::testing::TestWithParam<TaskbarCase> {};

TEST_P(TaskbarFromWorkAreaTest, FindsEdgeAndSize) {
    const auto& c = GetParam();
    const TaskbarPosition got = taskbar_from_work_area(c.monitor, c.work_area);
    EXPECT_EQ(got.edge, c.expected.edge);
    // For QueryFailed, only the edge is checked, not the sizes.
    if (c.expected.edge != TaskbarEdge::QueryFailed) {
        EXPECT_EQ(got, c.expected);
    }
}

// The monitor whose work area the first five cases shrink.
constexpr ScreenRect full_hd{0, 0, 1920, 1080};

INSTANTIATE_TEST_SUITE_P(
    Cases, TaskbarFromWorkAreaTest,
    ::testing::Values(
        TaskbarCase{"Bottom", full_hd, {0, 0, 1920, 1032}, {1920, 48, TaskbarEdge::Bottom}},
        TaskbarCase{"Top", full_hd, {0, 48, 1920, 1032}, {1920, 48, TaskbarEdge::Top}},
        TaskbarCase{"Left", full_hd, {62, 0, 1858, 1080}, {62, 1080, TaskbarEdge::Left}},
        TaskbarCase{"Right", full_hd, {0, 0, 1858, 1080}, {62, 1080, TaskbarEdge::Right}},
        TaskbarCase{"NoTaskbar", full_hd, full_hd, {0, 0, TaskbarEdge::QueryFailed}},
        // A second monitor left of the first: coordinates are not from zero.
        TaskbarCase{"OffsetMonitor",
                    {-1280, 200, 1280, 1024},
                    {-1280, 230, 1280, 994},
                    {1280, 30, TaskbarEdge::Top}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zuvo::shell

/*
 * Finds where the taskbar sits by comparing the primary monitor's rectangle with its work area.
 */
#include "shell/src/lib/taskbar_position.hpp"

namespace zuvo::shell {
namespace {

// Edges are computed in 64 bits, so x + width cannot overflow 32-bit coordinates.
std::int64_t right(const ScreenRect& r) {
    return std::int64_t{r.x} + r.width;
}
std::int64_t bottom(const ScreenRect& r) {
    return std::int64_t{r.y} + r.height;
}

} // namespace

TaskbarPosition taskbar_from_work_area(const ScreenRect& monitor, const ScreenRect& work_area) {
    const auto size = [](std::int64_t difference) { return static_cast<std::int32_t>(difference); };
    // Example: a monitor at y 0 with height 1080 and a work area at y 0 with height 1040 give a
    // bottom gap of 40, so the result is the monitor's width by 40 at Bottom. A gap of 0 or less
    // falls through to the next side.
    if (const auto gap = bottom(monitor) - bottom(work_area); gap > 0) {
        return {monitor.width, size(gap), TaskbarEdge::Bottom};
    }
    if (const auto gap = std::int64_t{work_area.y} - monitor.y; gap > 0) {
        return {monitor.width, size(gap), TaskbarEdge::Top};
    }
    if (const auto gap = std::int64_t{work_area.x} - monitor.x; gap > 0) {
        return {size(gap), monitor.height, TaskbarEdge::Left};
    }
    if (const auto gap = right(monitor) - right(work_area); gap > 0) {
        return {size(gap), monitor.height, TaskbarEdge::Right};
    }
    return {};
}

TaskbarPosition get_taskbar_position(const appshell::AppHandle& app) {
    const auto monitor = app.primary_monitor();
    // Both the outer optional and the monitor value inside it must test true.
    if (!monitor || !*monitor) {
        return {};
    }
    const auto rect = [](appshell::PhysicalPosition position, appshell::PhysicalSize size) {
        return ScreenRect{position.x, position.y, static_cast<std::int32_t>(size.width),
                          static_cast<std::int32_t>(size.height)};
    };
    return taskbar_from_work_area(rect((*monitor)->position, (*monitor)->size),
                                  rect((*monitor)->work_area_position, (*monitor)->work_area_size));
}

} // namespace zuvo::shell

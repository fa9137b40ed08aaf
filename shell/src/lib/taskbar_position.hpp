#pragma once

#include "appshell/core/app_handle.hpp"

#include <cstdint>

namespace zuvo::shell {

enum class TaskbarEdge : std::uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3, QueryFailed = 4 };

// The taskbar's size and the monitor edge it sits on; width and height are
// not meaningful when the query failed.
struct TaskbarPosition {
    std::int32_t width = 0;
    std::int32_t height = 0;
    TaskbarEdge edge = TaskbarEdge::QueryFailed;

    bool operator==(const TaskbarPosition&) const = default;
};

// A rectangle in physical pixels.
struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Derives the taskbar from a monitor's full geometry and its work area: the
// side where the two differ is the edge, the difference the taskbar's size.
// Bottom is checked first, then top, left and right; no difference is
// QueryFailed.
TaskbarPosition taskbar_from_work_area(const ScreenRect& monitor, const ScreenRect& work_area);

// The taskbar of the primary monitor, from its work area against its geometry.
// No monitor, a failed query or a work area that covers the whole monitor give
// QueryFailed.
TaskbarPosition get_taskbar_position(const appshell::AppHandle& app);

} // namespace zuvo::shell

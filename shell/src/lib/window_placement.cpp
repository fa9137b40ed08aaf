/*
 * Computes where the window goes beside the taskbar and applies it. position_window_near_tray
 * reads the primary monitor, the window's outer size and the taskbar position from the
 * application. It hands them to window_position_near_tray and sets the result, ignoring whether
 * the move worked. The arithmetic runs on Wrapping values, so results past the 32-bit range wrap
 * instead of overflowing signed integers.
 */
#include "shell/src/lib/window_placement.hpp"

#include <cmath>
#include <limits>

namespace zuvo::shell {
namespace {

// Truncates toward zero into the signed 32-bit range; NaN gives 0.
std::int32_t scaled_pixels(double logical, double scale) {
    const double value = logical * scale;
    if (std::isnan(value)) {
        return 0;
    }
    // The bounds are checked as doubles before the cast, since casting an out-of-range double to
    // an integer is undefined.
    if (value >= 2147483647.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// Wrapping signed 32-bit arithmetic, done on the unsigned representation.
struct Wrapping {
    std::uint32_t v;
    // Unsigned addition and subtraction are defined modulo 2^32. get converts back, which is also
    // modular in C++20.
    explicit Wrapping(std::int32_t value) : v(static_cast<std::uint32_t>(value)) {}
    explicit Wrapping(std::uint32_t value) : v(value) {}
    Wrapping operator+(Wrapping o) const { return Wrapping(v + o.v); }
    Wrapping operator-(Wrapping o) const { return Wrapping(v - o.v); }
    std::int32_t get() const { return static_cast<std::int32_t>(v); }
};

} // namespace

WindowPosition window_position_near_tray(const MonitorGeometry& monitor,
                                         std::optional<WindowSize> outer_size,
                                         const TaskbarPosition& taskbar) {
    const WindowSize size = outer_size.value_or(fallback_window_size);
    const Wrapping x0(monitor.x), y0(monitor.y), mw(monitor.width), mh(monitor.height);
    const Wrapping w(size.width), h(size.height);
    // The margin is 8 logical pixels: 8 at scale 1, 12 at scale 1.5, and 8 at scale 1.1 because
    // 8.8 truncates.
    const Wrapping m(scaled_pixels(8.0, monitor.scale_factor));
    const Wrapping tb_w(taskbar.width), tb_h(taskbar.height);

    // right_x and bottom_y are the corner one margin in from the right and bottom edges, for
    // example 1920 - 450 - 8 = 1462 and 1080 - 715 - 8 = 357.
    const Wrapping right_x = x0 + mw - w - m;
    const Wrapping bottom_y = y0 + mh - h - m;
    switch (taskbar.edge) {
    case TaskbarEdge::Top:
        return {right_x.get(), (y0 + m + tb_h).get()};
    case TaskbarEdge::Bottom:
        return {right_x.get(), (bottom_y - tb_h).get()};
    case TaskbarEdge::Left:
        return {(x0 + m + tb_w).get(), bottom_y.get()};
    case TaskbarEdge::Right:
        return {(right_x - tb_w).get(), bottom_y.get()};
    case TaskbarEdge::QueryFailed:
        break;
    }
    // Without a known taskbar, the bottom row assumes a 48-logical-pixel panel and no margin.
    const Wrapping f(scaled_pixels(48.0, monitor.scale_factor));
    return {right_x.get(), (y0 + mh - h - f).get()};
}

void position_window_near_tray(const appshell::AppHandle& app, const appshell::WindowRef& window) {
    const auto monitor = app.primary_monitor();
    // The outer check catches a failed query and the inner one a missing primary monitor. Either
    // leaves the window where it is.
    if (!monitor || !*monitor) {
        return;
    }
    const auto& primary = **monitor;
    std::optional<WindowSize> size;
    // A failed size read leaves size empty, so the fallback size is used.
    if (const auto outer = app.outer_size(window)) {
        size = WindowSize{outer->width, outer->height};
    }
    const auto position =
        window_position_near_tray({primary.position.x, primary.position.y, primary.size.width,
                                   primary.size.height, primary.scale_factor},
                                  size, get_taskbar_position(app));
    (void)app.set_outer_position(window, {position.x, position.y});
}

} // namespace zuvo::shell

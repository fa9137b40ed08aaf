/*
 * Turns window-system values into the Boost.JSON shapes the window plugin answers with. The
 * monitor record reuses the position and size shapes for both its bounds and its work area.
 */
#include "appshell/plugins/window/window_json.hpp"

#include <boost/json/object.hpp>

namespace appshell {

boost::json::value position_json(PhysicalPosition position) {
    return boost::json::object{{"x", position.x}, {"y", position.y}};
}

boost::json::value size_json(PhysicalSize size) {
    return boost::json::object{{"width", size.width}, {"height", size.height}};
}

boost::json::value monitor_json(const Monitor& monitor) {
    boost::json::object record;
    // An unnamed monitor keeps the key, with "name": null.
    record["name"] = monitor.name ? boost::json::value(*monitor.name) : boost::json::value();
    record["position"] = position_json(monitor.position);
    record["size"] = size_json(monitor.size);
    record["workArea"] =
        boost::json::object{{"position", position_json(monitor.work_area_position)},
                            {"size", size_json(monitor.work_area_size)}};
    record["scaleFactor"] = monitor.scale_factor;
    return record;
}

boost::json::value monitor_json(const std::optional<Monitor>& monitor) {
    // No monitor becomes JSON null.
    return monitor ? monitor_json(*monitor) : boost::json::value();
}

boost::json::value theme_json(std::optional<Theme> theme) {
    if (!theme) {
        return nullptr;
    }
    // Any theme other than dark reads "light".
    return *theme == Theme::dark ? "dark" : "light";
}

} // namespace appshell

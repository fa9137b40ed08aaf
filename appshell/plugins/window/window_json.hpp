#pragma once

#include "appshell/core/window_types.hpp"

#include <boost/json/value.hpp>
#include <optional>

namespace appshell {

// The JSON shapes of the window plugin's answers: {x, y}, {width, height}, and a
// monitor as {name, position, size, workArea: {position, size}, scaleFactor}.
boost::json::value position_json(PhysicalPosition position);
boost::json::value size_json(PhysicalSize size);
boost::json::value monitor_json(const Monitor& monitor);
boost::json::value monitor_json(const std::optional<Monitor>& monitor);
boost::json::value theme_json(std::optional<Theme> theme);

} // namespace appshell

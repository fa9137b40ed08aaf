// The notification plugin: "notify" shows a notification through the desktop's
// notification service; the permission queries answer granted while such a service
// answers, since the desktop asks the user nothing.
#pragma once

#include "appshell/core/plugin.hpp"

#include <memory>
#include <string>

namespace appshell {

struct NotificationSettings {
    // The application name the service shows with each notification: the product name.
    std::string app_name;
};

std::unique_ptr<Plugin> make_notification_plugin(NotificationSettings settings);

} // namespace appshell

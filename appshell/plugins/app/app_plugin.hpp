#pragma once

#include "appshell/core/plugin.hpp"

#include <memory>
#include <string>

namespace appshell {

// What the application says about itself.
struct AppInfo {
    std::string name;
    std::string version;
    std::string identifier;
};

// The plugin "app": version, name, identifier and shell_version answer texts;
// bundle_type answers null (the program does not know how it was installed).
// The default window icon and the listeners of mobile platforms are refused.
std::unique_ptr<Plugin> make_app_plugin(AppInfo info);

} // namespace appshell

// The start-at-login plugin: "enable" writes the program's XDG autostart entry,
// "disable" removes it and "is_enabled" tells whether it is there.
#pragma once

#include "appshell/core/plugin.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace appshell {

struct AutostartSettings {
    // The entry's file name without ".desktop": the application identifier.
    std::string app_id;
    // The entry's Name: the product name.
    std::string app_name;
    // The program the entry starts; empty: the running program's file.
    std::filesystem::path program;
};

std::unique_ptr<Plugin> make_autostart_plugin(AutostartSettings settings);

} // namespace appshell

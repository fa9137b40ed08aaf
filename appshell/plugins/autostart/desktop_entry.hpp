// The XDG autostart entry that starts the program with the user's session.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace appshell::autostart {

// The Exec value that runs `program` without arguments: the path quoted as the
// desktop-entry rules ask ("\"", "`", "$" and "\" escaped inside double quotes), then
// escaped as a string value ("\" doubled) with "%" written "%%". A path holding a
// control character cannot be written and is an error.
std::expected<std::string, std::string> exec_value(const std::filesystem::path& program);

// The whole entry: an application named `name` that runs `program`.
std::expected<std::string, std::string> desktop_entry(std::string_view name,
                                                      const std::filesystem::path& program);

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when the variable is unset,
// empty or relative.
std::expected<std::filesystem::path, std::string> autostart_folder();

} // namespace appshell::autostart

// The file commands themselves, on arguments already read: the scope check, then the
// operation. They block on the disk; the plugin runs them off the main thread.
#pragma once

#include "appshell/plugins/fs/fs_scope.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace appshell {

// What a command takes: `path` always, `contents` for write_text_file, `options.recursive`
// for remove and mkdir.
struct FileArgs {
    std::string path;
    std::string contents;
    bool recursive = false;
};

// Whether `command` is one of the file commands.
bool is_file_command(std::string_view command);

// The command's answer as JSON text, or its error text.
std::expected<std::string, std::string>
run_file_command(std::string_view command, const FileArgs& args, const FileScope& scope);

} // namespace appshell

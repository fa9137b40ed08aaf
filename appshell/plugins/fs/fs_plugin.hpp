// The file plugin: file access for the page, confined to its scope.
//
//     builder.plugin(appshell::make_fs_plugin({.allow = {"$LOCALDATA", "$LOCALDATA/*",
//                                                        "$TEMP", "$TEMP/*"}}));
//
// Commands, with `path` always absolute:
//   exists {path} -> bool            read_text_file {path} -> string (UTF-8 only)
//   read_file {path} -> byte values  write_text_file {path, contents} -> null
//   remove {path, options?: {recursive}} -> null
//   mkdir {path, options?: {recursive}} -> null
//   stat {path}, lstat {path} -> {isFile, isDirectory, isSymlink, size, mtime, atime,
//                                 birthtime, readonly}
// Every path is resolved first (".", "..", symbolic links, component by component) and the
// result must lie in the scope; nothing outside it is read, written or looked at. The
// variables are taken from the environment when the plugin is made.
#pragma once

#include "appshell/core/plugin.hpp"
#include "appshell/plugins/fs/fs_scope.hpp"

#include <memory>

namespace appshell {

std::unique_ptr<Plugin> make_fs_plugin(FsScope scope);
std::unique_ptr<Plugin> make_fs_plugin(FsScope scope, ScopeFolders folders);

} // namespace appshell

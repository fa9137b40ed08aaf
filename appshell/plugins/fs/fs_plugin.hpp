// The file plugin: file access for the page, confined to its scope.
//
//     builder.plugin(appshell::make_fs_plugin({.allow = {"$TEMP", "$TEMP/*"}}));
//
// Commands, with `path` always absolute:
//   exists {path} -> bool            read_text_file {path} -> string (UTF-8 only)
//   read_file {path} -> byte values  write_text_file {path, contents} -> null
//   remove {path, options?: {recursive}} -> null
//   mkdir {path, options?: {recursive}} -> null
//   stat {path}, lstat {path} -> {isFile, isDirectory, isSymlink, size, mtime, atime,
//                                 birthtime, readonly} (a link at the path: stat refuses it,
//                                 lstat describes it)
// Every path is made plain first (".", "..") and must lie in the scope; the command then walks
// down to it from the scope's folder without following a symbolic link, so nothing outside
// the scope is read, written or looked at. The scope's folder itself is never removed. The
// variables are taken from the environment when the plugin is made.
#pragma once

#include "appshell/core/plugin.hpp"
#include "appshell/plugins/fs/fs_scope.hpp"

#include <memory>

namespace appshell {

std::unique_ptr<Plugin> make_fs_plugin(FsScope scope);
std::unique_ptr<Plugin> make_fs_plugin(FsScope scope, ScopeFolders folders);

} // namespace appshell

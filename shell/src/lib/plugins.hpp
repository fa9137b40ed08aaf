#pragma once

#include "appshell/gtk/application.hpp"
#include "appshell/plugins/fs/fs_scope.hpp"
#include "appshell/plugins/http/http_scope.hpp"
#include "appshell/plugins/shell/shell_scope.hpp"
#include "shell/config/permissions.hpp"

#include <memory>
#include <vector>

namespace zuvo::shell {

// The program's plugins in the order they are set up: the shell's own services
// first, then http, notification, shell, updater, process, os, fs, single-instance
// and autostart, then the protected storage, the storage carry-over and the page's
// settings.
std::vector<std::unique_ptr<appshell::Plugin>> program_plugins();

// Registers program_plugins() on the builder, in that order.
void add_plugins(appshell::Builder& builder);

// The scopes of the grant in the form the plugins take them: each {"url": …} or
// {"path": …} entry becomes its pattern, each {"name", "sidecar", "args"} entry a
// program; an entry of another form admits nothing.
appshell::HttpScope http_scope(const config::PermissionSet& permissions);
appshell::FsScope fs_scope(const config::PermissionSet& permissions);
appshell::ShellScope shell_scope(const config::PermissionSet& permissions);

} // namespace zuvo::shell

#pragma once

#include "appshell/core/context.hpp"

#include <memory>

namespace zuvo::shell::config {

// The plugin commands the user interface may call, from window "main" only
// ("plugin:<name>|<command>"). The program's own commands are not checked.
std::shared_ptr<const appshell::CommandAuthority> permission_authority();

} // namespace zuvo::shell::config

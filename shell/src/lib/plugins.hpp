#pragma once

#include "appshell/gtk/application.hpp"

namespace zuvo::shell {

// Registers the shell's plugins on the builder, in the order they are set up.
void add_plugins(appshell::Builder& builder);

} // namespace zuvo::shell

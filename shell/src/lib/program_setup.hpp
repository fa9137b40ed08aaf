#pragma once

#include "shell/src/lib/setup.hpp"

namespace zuvo::shell {

// The start-up steps of the real program, each bound to its part.
SetupParts program_setup_parts();

} // namespace zuvo::shell

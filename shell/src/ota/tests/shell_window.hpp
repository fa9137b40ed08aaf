#pragma once

// For the tests of the ota scheme in the real web view: a context of one hidden main
// window over the given embedded files, held to the program's policy.
#include "appshell/testing/one_window_context.hpp"
#include "shell/config/context.hpp"

#include <string>
#include <utility>

namespace zuvo::ota::testing {

// The program's own policy unless the test gives another; its style rules kept as
// written, as the program keeps them.
inline appshell::ShellContext
one_window_context(std::string identifier, appshell::testing::MemoryAssets::Files files,
                   std::string csp = std::string(shell::config::content_security_policy)) {
    auto context = appshell::testing::one_window_context(std::move(identifier), std::move(files),
                                                         std::move(csp));
    context.configuration.app.security.dangerous_disable_asset_csp_modification = {"style-src"};
    return context;
}

} // namespace zuvo::ota::testing

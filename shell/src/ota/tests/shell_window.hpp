#pragma once

// For the tests of the ota scheme in the real web view: a context of one hidden main
// window over the given embedded files.
#include "appshell/core/context.hpp"
#include "appshell/testing/memory_assets.hpp"
#include "shell/config/context.hpp"

#include <memory>
#include <string>
#include <utility>

namespace zuvo::ota::testing {

// The program's own policy unless the test gives another.
inline appshell::ShellContext
one_window_context(std::string identifier, appshell::testing::MemoryAssets::Files files,
                   std::string csp = std::string(shell::config::content_security_policy)) {
    appshell::ShellContext context;
    context.configuration.identifier = std::move(identifier);
    appshell::WindowSettings window;
    window.label = "main";
    window.url = "index.html";
    window.width = 450;
    window.height = 715;
    window.visible = false;
    context.configuration.app.windows.push_back(window);
    context.configuration.app.security.csp = std::move(csp);
    context.configuration.app.security.dangerous_disable_asset_csp_modification = {"style-src"};
    context.assets = std::make_shared<appshell::testing::MemoryAssets>(std::move(files));
    return context;
}

} // namespace zuvo::ota::testing

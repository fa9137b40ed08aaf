#pragma once

#include "appshell/core/context.hpp"
#include "appshell/testing/memory_assets.hpp"

#include <memory>
#include <string>
#include <utility>

namespace appshell::testing {

// A context of one hidden 450 x 715 main window at "index.html", held to `csp`, over the
// given embedded files.
inline ShellContext one_window_context(std::string identifier, MemoryAssets::Files files,
                                       std::string csp) {
    ShellContext context;
    context.configuration.identifier = std::move(identifier);
    WindowSettings window;
    window.label = "main";
    window.url = "index.html";
    window.width = 450;
    window.height = 715;
    window.visible = false;
    context.configuration.app.windows.push_back(window);
    context.configuration.app.security.csp = std::move(csp);
    context.assets = std::make_shared<MemoryAssets>(std::move(files));
    return context;
}

} // namespace appshell::testing

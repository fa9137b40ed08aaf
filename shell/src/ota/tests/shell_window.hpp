#pragma once

// For the tests of the ota scheme in the real web view: the bundle manager's scheme
// handler behind the shell's scheme interface, as the program registers it, and a
// context of one hidden main window over the given embedded files.
#include "appshell/core/context.hpp"
#include "appshell/gtk/scheme.hpp"
#include "appshell/testing/memory_assets.hpp"
#include "shell/config/context.hpp"
#include "shell/src/ota/ota_scheme.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace zuvo::ota::testing {

inline void ota_scheme(appshell::SchemeRequest request, appshell::SchemeContext context,
                       appshell::SchemeResponder responder) {
    ota_scheme_handler({std::move(request.uri), std::move(request.method),
                        std::move(request.headers), std::move(request.body)},
                       {std::move(context.app), std::move(context.webview_label)},
                       [responder](SchemeResponse response) {
                           responder.respond({static_cast<std::uint16_t>(response.status),
                                              std::move(response.headers),
                                              std::move(response.body)});
                       });
}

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

#pragma once

// The bundle manager's scheme handler behind the shell's scheme interface: the form the
// program registers for the ota scheme.
#include "appshell/gtk/scheme.hpp"
#include "shell/src/ota/ota_scheme.hpp"

#include <cstdint>
#include <utility>

namespace zuvo::ota {

// Hands each ota request to the bundle manager's scheme handler, which answers from
// a task of its own.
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

} // namespace zuvo::ota

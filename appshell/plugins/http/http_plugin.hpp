// The HTTP plugin: requests that the page makes through the program, within its scope.
//
//     builder.plugin(appshell::make_http_plugin({.allow = {"http://*", "https://*"}}));
//
// Commands: fetch (one request, whole body as text), and the streamed set fetch_send,
// fetch_read_body, fetch_cancel, fetch_cancel_body (README.md beside this file).
#pragma once

#include "appshell/core/plugin.hpp"
#include "appshell/plugins/http/http_scope.hpp"

#include <chrono>
#include <memory>

namespace appshell {

struct HttpPluginOptions {
    // The bound of a request whose page gives no `timeoutMs`: the head and the whole body of a
    // fetch, the head and each body read of a streamed request.
    std::chrono::milliseconds default_timeout = std::chrono::minutes(2);
};

std::unique_ptr<Plugin> make_http_plugin(HttpScope scope, HttpPluginOptions options = {});

} // namespace appshell

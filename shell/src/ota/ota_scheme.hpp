#pragma once

#include "appshell/core/app_handle.hpp"

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuvo::ota {

class OtaManager;

using SchemeHeaders = std::vector<std::pair<std::string, std::string>>;

// One request of the ota scheme as the web view hands it over.
struct SchemeRequest {
    std::string uri;
    std::string method;
    SchemeHeaders headers;
    std::vector<std::uint8_t> body;
};

// The answer handed back to the web view.
struct SchemeResponse {
    int status = 200;
    SchemeHeaders headers;
    std::vector<std::uint8_t> body;
    friend bool operator==(const SchemeResponse&, const SchemeResponse&) = default;
};

// Who asked: passed beside the request, not used by the ota scheme.
struct SchemeContext {
    appshell::AppHandle app;
    std::string webview_label;
};

// Takes the one response of a request; may be called from any thread.
using SchemeResponder = std::function<void(SchemeResponse)>;

// Called by the shell for every ota request on the event loop's thread: starts a task
// that serves it and returns at once.
void ota_scheme_handler(SchemeRequest request, SchemeContext context, SchemeResponder responder);

// The task's body: answers through the responder exactly once.
boost::asio::awaitable<void> serve_ota_asset(SchemeRequest request, SchemeResponder responder);

// The answer for a request URI, from the given manager's active bundle (none: 404).
SchemeResponse answer_ota_request(std::string_view uri, const OtaManager* manager);

} // namespace zuvo::ota

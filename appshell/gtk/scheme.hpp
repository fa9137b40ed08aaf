#pragma once

#include "appshell/core/app_handle.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace appshell {

// One request to a custom URI scheme of the web view.
struct SchemeRequest {
    std::string uri;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// Who asked: the application and the label of the requesting web view.
struct SchemeContext {
    AppHandle app;
    std::string webview_label;
};

struct SchemeResponse {
    std::uint16_t status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// One-shot: the first response goes to the web view, later ones are ignored.
// Callable from any thread; a responder dropped unanswered fails the request, so
// the page never waits forever.
class SchemeResponder {
  public:
    using Sink = std::function<void(SchemeResponse)>;
    explicit SchemeResponder(Sink sink);

    void respond(SchemeResponse response) const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// Hands every answer on to `responder` with the "Content-Security-Policy" header that `policy`
// builds, asked for once the answer comes. Not only pages: the web view runs an answer of any
// type as a worker's script, and a worker is held to the policy its own answer carries.
SchemeResponder with_page_policy(SchemeResponder responder, std::function<std::string()> policy);

// Called on the main thread for each request; it must not block: hand the work to
// a task and answer from there.
using SchemeHandler = std::function<void(SchemeRequest, SchemeContext, SchemeResponder)>;

} // namespace appshell

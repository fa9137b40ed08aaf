/*
 * Makes scheme answers one-shot: every copy of a responder shares one State, whose atomic exchange
 * lets only the first respond reach the sink, and with_page_policy wraps a responder so each
 * answer gains the policy header before going on.
 */
#include "appshell/gtk/scheme.hpp"

#include <atomic>

namespace appshell {

struct SchemeResponder::State {
    Sink sink;
    std::atomic<bool> answered{false};
};

SchemeResponder::SchemeResponder(Sink sink) : state_(std::make_shared<State>()) {
    state_->sink = std::move(sink);
}

void SchemeResponder::respond(SchemeResponse response) const {
    if (!state_->answered.exchange(true)) {
        state_->sink(std::move(response));
    }
}

SchemeResponder with_page_policy(SchemeResponder responder, std::function<std::string()> policy) {
    return SchemeResponder(
        [responder = std::move(responder), policy = std::move(policy)](SchemeResponse response) {
            response.headers.emplace_back("Content-Security-Policy", policy());
            responder.respond(std::move(response));
        });
}

} // namespace appshell

/*
 * Copies of a Responder share one State holding the sink and an answered flag. answer's atomic
 * exchange lets only the first answer, from any copy or thread, reach the sink. resolve, reject
 * and reject_unknown_command all go through it.
 */
#include "appshell/core/invocation.hpp"

#include <atomic>

namespace appshell {

struct Responder::State {
    Sink sink;
    std::atomic<bool> answered{false};
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) {
    state_->sink = std::move(sink);
}

void Responder::answer(InvokeAnswer answer) const {
    if (!state_->answered.exchange(true)) {
        state_->sink(std::move(answer));
    }
}

void Responder::resolve(std::string json) const {
    answer(Resolved{std::move(json)});
}

void Responder::reject(std::string error) const {
    answer(Rejected{std::move(error)});
}

void reject_unknown_command(const Invocation& invocation) {
    invocation.responder.reject("Command " + invocation.command + " not found");
}

} // namespace appshell

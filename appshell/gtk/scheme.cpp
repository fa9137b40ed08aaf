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

} // namespace appshell

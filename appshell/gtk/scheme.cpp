#include "appshell/gtk/scheme.hpp"

#include <algorithm>
#include <atomic>
#include <glib.h>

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

namespace {

bool is_html_answer(const SchemeResponse& response) {
    const auto content_type = std::ranges::find_if(response.headers, [](const auto& header) {
        return g_ascii_strcasecmp(header.first.c_str(), "Content-Type") == 0;
    });
    if (content_type == response.headers.end()) {
        return false;
    }
    // The media type, before any parameter, compared without regard to case.
    std::string type = content_type->second.substr(0, content_type->second.find(';'));
    type.erase(type.find_last_not_of(" \t") + 1);
    type.erase(0, type.find_first_not_of(" \t"));
    return g_ascii_strcasecmp(type.c_str(), "text/html") == 0;
}

} // namespace

void add_page_policy(SchemeResponse& response, const std::function<std::string()>& policy) {
    if (is_html_answer(response)) {
        response.headers.emplace_back("Content-Security-Policy", policy());
    }
}

} // namespace appshell

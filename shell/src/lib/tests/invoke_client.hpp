#pragma once

// Invokes commands through the dispatcher as the shell's main thread does and
// waits for their answers.

#include "appshell/core/app_handle.hpp"
#include "shell/src/lib/invoke_handler.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>

namespace zuvo::shell::testing {

struct Answer {
    bool ok = false;
    // The JSON text of the value, or the error text.
    std::string text;
    friend bool operator==(const Answer&, const Answer&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Answer& a) {
        return out << (a.ok ? "ok " : "err ") << a.text;
    }
};

inline Answer ok(std::string json) {
    return {true, std::move(json)};
}
inline Answer err(std::string text) {
    return {false, std::move(text)};
}

// Starts the command with its request body; the future gives its answer.
inline std::future<Answer> start_invoke(const appshell::AppHandle& app, std::string command,
                                        appshell::InvokePayload payload) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    dispatch_command(
        appshell::Invocation{std::move(command), std::move(payload), "main",
                             appshell::Responder([promise](appshell::InvokeAnswer a) {
                                 if (auto* resolved = std::get_if<appshell::Resolved>(&a)) {
                                     promise->set_value(ok(resolved->json));
                                 } else {
                                     promise->set_value(err(std::get<appshell::Rejected>(a).error));
                                 }
                             })},
        app);
    return answer;
}

// Starts the command with JSON arguments.
inline std::future<Answer> start_invoke(const appshell::AppHandle& app, std::string command,
                                        std::string args = "{}") {
    return start_invoke(app, std::move(command),
                        appshell::InvokePayload{appshell::JsonArgs{std::move(args)}});
}

// Invokes and waits; a command that does not answer in `bound` gives the error
// "no answer".
inline Answer invoke(const appshell::AppHandle& app, std::string command, std::string args = "{}",
                     std::chrono::milliseconds bound = std::chrono::seconds(15)) {
    auto answer = start_invoke(app, std::move(command), std::move(args));
    if (answer.wait_for(bound) != std::future_status::ready) {
        return err("no answer");
    }
    return answer.get();
}

} // namespace zuvo::shell::testing

// Calls a plugin command as the bridge would and waits for its one answer.
#pragma once

#include "appshell/core/plugin.hpp"
#include "appshell/testing/call_inline.hpp"
#include "appshell/testing/recording_app.hpp"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace appshell::testing {

// One row of a table of arguments a command cannot read: the command, its JSON
// body and the refusal it answers.
struct ArgumentCase {
    const char* name;
    const char* command;
    const char* args;
    const char* error;
};

inline std::string argument_case_name(const ::testing::TestParamInfo<ArgumentCase>& info) {
    return info.param.name;
}

// A call whose answer arrives later; `get` waits for it (the bound only guards against a hang).
class PendingCall {
  public:
    PendingCall(Plugin& plugin, const AppHandle& app, std::string command, std::string json) {
        auto promise = std::make_shared<std::promise<InvokeAnswer>>();
        answer_ = promise->get_future();
        Invocation invocation{.command = "plugin:" + plugin.name() + "|" + command,
                              .payload = JsonArgs{std::move(json)},
                              .webview_label = "main",
                              .responder = Responder(
                                  [promise](InvokeAnswer a) { promise->set_value(std::move(a)); })};
        plugin.invoke(command, std::move(invocation), app);
    }

    bool answered() const {
        return answer_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    InvokeAnswer get() {
        if (answer_.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the command never answered";
            return Rejected{"(no answer)"};
        }
        return answer_.get();
    }

  private:
    std::future<InvokeAnswer> answer_;
};

// The resolved JSON text, or a failure naming the rejection.
inline std::string resolved(InvokeAnswer answer) {
    if (auto* r = std::get_if<Resolved>(&answer)) {
        return r->json;
    }
    ADD_FAILURE() << "rejected: " << std::get<Rejected>(answer).error;
    return {};
}

// The rejection text, or a failure naming the result.
inline std::string rejected(InvokeAnswer answer) {
    if (auto* r = std::get_if<Rejected>(&answer)) {
        return r->error;
    }
    ADD_FAILURE() << "resolved: " << std::get<Resolved>(answer).json;
    return {};
}

} // namespace appshell::testing

#include "tools/invoke/invoke_command.hpp"

#include "common/json/writer.hpp"
#include "shell/src/lib/invoke_handler.hpp"

#include <atomic>
#include <memory>
#include <optional>

namespace zuvo::invoke {

std::string answer_line(const appshell::InvokeAnswer& answer,
                        const std::optional<std::string>& id_json) {
    const std::string id = id_json ? "\"id\":" + *id_json + "," : "";
    if (const auto* ok = std::get_if<appshell::Resolved>(&answer)) {
        return "{" + id + "\"ok\":" + ok->json + "}";
    }
    return "{" + id + "\"err\":" + json::quote(std::get<appshell::Rejected>(answer).error) + "}";
}

void start_command(const std::string& command, std::string args_json,
                   const appshell::AppHandle& app,
                   std::function<void(appshell::InvokeAnswer)> on_answer) {
    shell::dispatch_command(appshell::Invocation{command, appshell::JsonArgs{std::move(args_json)},
                                                 "main", appshell::Responder(std::move(on_answer))},
                            app);
}

std::string invoke_command(const std::string& command, std::string args_json,
                           const appshell::AppHandle& app) {
    // The answer is handed over through one flag that the waiting thread
    // sleeps on: no shared state to set up, no lock around it.
    struct Handover {
        std::optional<appshell::InvokeAnswer> answer;
        std::atomic<bool> given{false};
    };
    auto handover = std::make_shared<Handover>();
    start_command(command, std::move(args_json), app, [handover](appshell::InvokeAnswer answer) {
        handover->answer.emplace(std::move(answer));
        handover->given.store(true, std::memory_order_release);
        handover->given.notify_one();
    });
    handover->given.wait(false, std::memory_order_acquire);
    return answer_line(*handover->answer);
}

} // namespace zuvo::invoke

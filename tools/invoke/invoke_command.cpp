#include "tools/invoke/invoke_command.hpp"

#include "common/json/writer.hpp"
#include "shell/src/lib/invoke_handler.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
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
    // The answer is handed over under a lock the waiting thread sleeps on:
    // no one-time setting of a shared state as a promise makes, and no
    // spinning before the sleep as an atomic wait does.
    struct Handover {
        std::mutex mutex;
        std::condition_variable given;
        std::optional<appshell::InvokeAnswer> answer;
    };
    auto handover = std::make_shared<Handover>();
    start_command(command, std::move(args_json), app, [handover](appshell::InvokeAnswer answer) {
        std::lock_guard lock(handover->mutex);
        handover->answer.emplace(std::move(answer));
        handover->given.notify_one();
    });
    std::unique_lock lock(handover->mutex);
    handover->given.wait(lock, [&] { return handover->answer.has_value(); });
    return answer_line(*handover->answer);
}

} // namespace zuvo::invoke

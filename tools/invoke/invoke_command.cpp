#include "tools/invoke/invoke_command.hpp"

#include "common/json/writer.hpp"
#include "shell/src/lib/invoke_handler.hpp"

#include <future>
#include <memory>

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
    auto answered = std::make_shared<std::promise<appshell::InvokeAnswer>>();
    auto answer = answered->get_future();
    start_command(command, std::move(args_json), app,
                  [answered](appshell::InvokeAnswer a) { answered->set_value(std::move(a)); });
    return answer_line(answer.get());
}

} // namespace zuvo::invoke

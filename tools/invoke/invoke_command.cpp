#include "tools/invoke/invoke_command.hpp"

#include "appshell/core/invocation.hpp"
#include "common/json/writer.hpp"
#include "shell/src/lib/invoke_handler.hpp"

#include <future>
#include <memory>

namespace zuvo::invoke {

std::string invoke_command(const std::string& command, std::string args_json,
                           const appshell::AppHandle& app) {
    auto answered = std::make_shared<std::promise<appshell::InvokeAnswer>>();
    auto answer = answered->get_future();
    shell::dispatch_command(
        appshell::Invocation{command, appshell::JsonArgs{std::move(args_json)}, "main",
                             appshell::Responder([answered](appshell::InvokeAnswer a) {
                                 answered->set_value(std::move(a));
                             })},
        app);
    const auto outcome = answer.get();
    if (const auto* ok = std::get_if<appshell::Resolved>(&outcome)) {
        return "{\"ok\":" + ok->json + "}";
    }
    return "{\"err\":" + json::quote(std::get<appshell::Rejected>(outcome).error) + "}";
}

} // namespace zuvo::invoke

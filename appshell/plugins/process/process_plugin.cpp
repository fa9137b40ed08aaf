/*
 * Serves the page's exit and restart commands by passing them to the AppHandle, and rejects any
 * other command by name.
 */
#include "appshell/plugins/process/process_plugin.hpp"

#include "appshell/core/command_arguments.hpp"

#include <fmt/format.h>

namespace appshell {

namespace {

class ProcessPlugin : public Plugin {
  public:
    std::string name() const override { return "process"; }

    void invoke(std::string_view command, Invocation invocation, const AppHandle& app) override {
        if (command == "exit") {
            // A missing code, or one that is not an i32, is rejected before exit is attempted.
            const auto code = CommandArguments("exit", invocation.payload).i32("code");
            if (!code) {
                invocation.responder.reject(code.error());
                return;
            }
            app.exit(*code);
            // Reached only if app.exit returns.
            invocation.responder.resolve("null");
            return;
        }
        if (command == "restart") {
            if (auto restarted = app.restart(); !restarted) {
                invocation.responder.reject(std::move(restarted.error()));
            } else {
                // Only a backend that records the call comes back from a new start.
                invocation.responder.resolve("null");
            }
            return;
        }
        // Same wording as the path plugin's unknown-command refusal, with plugin:process in place
        // of plugin:path.
        invocation.responder.reject(fmt::format("Command plugin:process|{} not found", command));
    }
};

} // namespace

std::unique_ptr<Plugin> make_process_plugin() {
    return std::make_unique<ProcessPlugin>();
}

} // namespace appshell

// A program whose file changes while it runs, as an installed update or a package
// upgrade changes it (see change_program_file): then it enables its start at login
// and prints the answer, and what is_enabled answers.
#include "appshell/plugins/autostart/autostart_plugin.hpp"
#include "appshell/testing/program_file_change.hpp"
#include "appshell/testing/recording_app.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The answer as one line: the JSON, or "rejected: " and the error.
std::string call(appshell::Plugin& plugin, const char* command, const appshell::AppHandle& app) {
    using namespace appshell;
    std::optional<InvokeAnswer> answer;
    plugin.invoke(command,
                  Invocation{std::string("plugin:autostart|") + command, JsonArgs{"{}"}, "main",
                             Responder([&](InvokeAnswer a) { answer = std::move(a); })},
                  app);
    if (!answer) {
        return "no answer";
    }
    if (const auto* resolved = std::get_if<Resolved>(&*answer)) {
        return resolved->json;
    }
    return "rejected: " + std::get<Rejected>(*answer).error;
}

} // namespace

int main(int argc, char** argv) {
    const std::string self = argv[0];
    if (!appshell::testing::change_program_file(self, argc >= 2 ? argv[1] : "replaced")) {
        std::printf("cannot change %s\n", self.c_str());
        return 1;
    }
    auto app = appshell::testing::make_recording_handle();
    auto plugin = appshell::make_autostart_plugin(
        {.app_id = "com.zuvo.client", .app_name = "ZUVO", .program = {}});
    std::printf("%s\n", call(*plugin, "enable", app.handle).c_str());
    std::printf("%s\n", call(*plugin, "is_enabled", app.handle).c_str());
    return 0;
}

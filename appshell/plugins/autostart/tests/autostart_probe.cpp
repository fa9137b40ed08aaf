// A program whose file is replaced while it runs, as an installed update or a
// package upgrade replaces it: it renames a new file over its own, then enables its
// start at login and prints the answer.
#include "appshell/plugins/autostart/autostart_plugin.hpp"
#include "appshell/testing/recording_app.hpp"

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

int main(int, char** argv) {
    using namespace appshell;
    const std::string self = argv[0];
    std::ofstream(self + ".new") << "the new program";
    if (std::rename((self + ".new").c_str(), self.c_str()) != 0) {
        std::printf("cannot replace %s\n", self.c_str());
        return 1;
    }
    auto app = appshell::testing::make_recording_handle();
    auto plugin =
        make_autostart_plugin({.app_id = "com.zuvo.client", .app_name = "ZUVO", .program = {}});
    std::optional<InvokeAnswer> answer;
    plugin->invoke("enable",
                   Invocation{"plugin:autostart|enable", JsonArgs{"{}"}, "main",
                              Responder([&](InvokeAnswer a) { answer = std::move(a); })},
                   app.handle);
    if (!answer) {
        std::printf("no answer\n");
    } else if (const auto* resolved = std::get_if<Resolved>(&*answer)) {
        std::printf("%s\n", resolved->json.c_str());
    } else {
        std::printf("rejected: %s\n", std::get<Rejected>(*answer).error.c_str());
    }
    return 0;
}

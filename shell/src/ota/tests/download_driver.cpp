// A small program for the tests that kill the bundle manager: starts it as the start-up
// step does, over a given data folder and update server, and then either shows what the
// start shows and answers the status ("start"), or runs one operation through the
// program's dispatcher: ota_check_update and ota_download_update ("download"),
// ota_activate_pending ("activate") or ota_reset ("reset"). It prints one line per answer,
// and "begin" just before it invokes the operation a test kills it in.
#include "appshell/core/invocation.hpp"
#include "shell/src/lib/invoke_handler.hpp"
#include "shell/src/ota/ota_setup.hpp"
#include "shell/src/ota/tests/test_support.hpp"

#include <cstdio>
#include <future>
#include <string_view>

namespace {

// Invokes a command as the page would and waits for its answer.
std::string invoke(std::string command, std::string args, const appshell::AppHandle& app) {
    auto answered = std::make_shared<std::promise<appshell::InvokeAnswer>>();
    auto answer = answered->get_future();
    zuvo::shell::dispatch_command(
        appshell::Invocation{std::move(command), appshell::JsonArgs{std::move(args)}, "main",
                             appshell::Responder([answered](appshell::InvokeAnswer a) {
                                 answered->set_value(std::move(a));
                             })},
        app);
    const auto outcome = answer.get();
    if (const auto* ok = std::get_if<appshell::Resolved>(&outcome)) {
        return "ok " + ok->json;
    }
    return "err " + std::get<appshell::Rejected>(outcome).error;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    using namespace zuvo::ota;
    if (argc != 6) {
        std::fputs("usage: download_driver DATA_DIR BASE_URL APP_ID KEY "
                   "start|download|activate|reset\n",
                   stderr);
        return 2;
    }
    auto app = appshell::testing::make_recording_handle(argv[1]);
    const auto manager = init_ota_manager(app.handle, {argv[2], argv[3], "shell-ota", argv[4]});
    say("started, active " + manager->active_bundle().value_or("none"));
    const std::string_view mode = argv[5];
    if (mode == "start") {
        show_active_bundle_or_reset(app.handle, appshell::WindowRef{"main"});
        say(app.app->navigations().empty() ? "shows embedded" : "shows ota");
        say(invoke("ota_get_status", "{}", app.handle));
    } else if (mode == "download") {
        say(invoke("ota_check_update", R"({"jsVersion":"1.0.0"})", app.handle));
        say("begin");
        say(invoke("ota_download_update", "{}", app.handle));
    } else if (mode == "activate" || mode == "reset") {
        say("begin");
        say(invoke(mode == "activate" ? "ota_activate_pending" : "ota_reset", "{}", app.handle));
    }
    // The runtime's workers never end on their own.
    std::quick_exit(0);
}

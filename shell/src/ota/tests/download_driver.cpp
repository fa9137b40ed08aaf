// A small program for the interrupted-download test: starts the bundle manager as the
// start-up step does, over a given data folder and update server, and then either stops
// ("start") or invokes ota_check_update and ota_download_update through the program's
// dispatcher ("download"), printing one line per answer.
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

} // namespace

int main(int argc, char** argv) {
    using namespace zuvo::ota;
    if (argc != 6) {
        std::fputs("usage: download_driver DATA_DIR BASE_URL APP_ID KEY start|download\n", stderr);
        return 2;
    }
    auto app = appshell::testing::make_recording_handle(argv[1]);
    const auto manager = init_ota_manager(app.handle, {argv[2], argv[3], "shell-ota", argv[4]});
    std::printf("started, active %s\n", manager->active_bundle().value_or("none").c_str());
    std::fflush(stdout);
    if (std::string_view(argv[5]) != "download") {
        return 0;
    }
    std::printf("%s\n", invoke("ota_check_update", R"({"jsVersion":"1.0.0"})", app.handle).c_str());
    std::fflush(stdout);
    std::printf("%s\n", invoke("ota_download_update", "{}", app.handle).c_str());
    std::fflush(stdout);
    // The runtime's workers never end on their own.
    std::quick_exit(0);
}

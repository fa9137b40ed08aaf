// A small program for the interrupted-download test: starts the bundle manager as the
// start-up step does, over a given data folder and update server, and then either stops
// ("start") or checks and downloads ("download"), printing one line per step.
#include "shell/src/ota/ota_setup.hpp"
#include "shell/src/ota/tests/test_support.hpp"

#include <cstdio>
#include <string_view>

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
    const auto checked = testing::run_task(manager->check_update("1.0.0"));
    std::printf("checked: %s\n", checked ? "ok" : checked.error().c_str());
    std::fflush(stdout);
    const auto downloaded = testing::run_task(manager->download_pending_bundle());
    std::printf("downloaded: %s\n", downloaded ? "ok" : downloaded.error().c_str());
    return downloaded ? 0 : 1;
}

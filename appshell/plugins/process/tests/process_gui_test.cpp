// The process commands through the real bridge: a page in a real window asks
// for a new start and then for an exit code, and the test, from outside, sees
// the process end with that code. The program under test is this file's own
// binary started with PROCESS_PROBE set.
#include "appshell/gtk/application.hpp"
#include "appshell/plugins/process/process_plugin.hpp"
#include "appshell/testing/memory_assets.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace appshell;

// The first start asks for a new one; the new start exits with 42.
constexpr const char* page = R"(<!doctype html><html><body><script>
  (async () => {
    const first = await window.__ZUVO__.invoke("is_first_start");
    const answer = first
      ? await window.__ZUVO__.invoke("plugin:process|restart", {}).catch(e => "rejected:" + e)
      : await window.__ZUVO__.invoke("plugin:process|exit", { code: 42 }).catch(e => "rejected:" + e);
    await window.__ZUVO__.invoke("unexpected_answer", { answer });
  })();
</script></body></html>)";

class AllowProcess : public CommandAuthority {
  public:
    bool allows(std::string_view key, std::string_view) const override {
        return key.starts_with("plugin:process|");
    }
};

// The program under test. A second start that found the name still taken would
// end with 0 instead of 42.
int run_probe() {
    ShellContext context;
    context.configuration.identifier =
        std::string("test.appshell.process.p") + std::getenv("PROCESS_PROBE");
    WindowSettings window;
    window.label = "main";
    window.url = "index.html";
    window.visible = false;
    context.configuration.app.windows.push_back(window);
    context.assets = std::make_shared<appshell::testing::MemoryAssets>(
        appshell::testing::MemoryAssets::Files{{"/index.html", page}});
    context.permission_authority = std::make_shared<AllowProcess>();

    const bool first = std::getenv("PROCESS_PROBE_RESTARTED") == nullptr;
    setenv("PROCESS_PROBE_RESTARTED", "1", 1);

    Builder builder;
    builder.plugin(make_process_plugin());
    builder.single_instance([](const AppHandle&, std::vector<std::string>, std::string) {});
    builder.invoke_handler([first](Invocation& invocation, const AppHandle&) {
        if (invocation.command == "is_first_start") {
            invocation.responder.resolve(first ? "true" : "false");
            return true;
        }
        std::fprintf(stderr, "the page heard back: %s\n",
                     std::get<JsonArgs>(invocation.payload).text.c_str());
        std::fflush(stderr);
        _exit(3);
    });
    auto app = builder.build(std::move(context));
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().c_str());
        return 2;
    }
    app->run();
    return 4;
}

// Waits for the child's end, killing it after a generous bound.
int wait_for_exit_code(pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProcessGui, APageRestartsTheProgramAndEndsItWithItsCode) {
    const auto data =
        std::filesystem::temp_directory_path() / ("appshell-process-" + std::to_string(getpid()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string probe = std::to_string(getpid());
        setenv("PROCESS_PROBE", probe.c_str(), 1);
        unsetenv("PROCESS_PROBE_RESTARTED");
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CACHE_HOME", data.c_str(), 1);
        execl("/proc/self/exe", "process_gui_test", "--probe-argument", nullptr);
        _exit(127);
    }
    EXPECT_EQ(wait_for_exit_code(child), 42);
    std::filesystem::remove_all(data);
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("PROCESS_PROBE") != nullptr) {
        return run_probe();
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// A small program for the tray's GUI tests: the shell with a test page, the tray
// handed the application as start-up does, and the dispatcher behind both the
// page and standard input. Each input line "<command> <JSON arguments>" goes to
// the dispatcher; its answer comes back as "ANSWER <command> <r|e> <text>". The
// page reports the tray's events as "PAGE <JSON>".
#include "appshell/gtk/application.hpp"
#include "appshell/gtk/main_thread.hpp"
#include "appshell/testing/one_window_context.hpp"
#include "shell/src/lib/invoke_handler.hpp"
#include "shell/src/lib/tray_setup.hpp"
#include "shell/src/tray_menu/tray_controller.hpp"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* page = R"(<!doctype html>
<html><head><meta charset="utf-8"><script src="/app.js"></script></head>
<body>TRAY</body></html>)";

constexpr const char* app_js = R"JS((function () {
  const Z = window.__ZUVO__;
  for (const name of ["tray-toggle-vpn", "tray-navigate"]) {
    Z.listen(name, payload => Z.invoke("test_report", { event: name, payload }));
  }
  Z.invoke("test_report", { event: "ready", payload: null });
})();)JS";

appshell::ShellContext test_context() {
    auto context = appshell::testing::one_window_context(
        "test.zuvo.tray", {{"/index.html", page}, {"/app.js", app_js}},
        "default-src 'self'; script-src 'self'");
    context.configuration.app.windows.front().title = "ZUVO";
    return context;
}

std::mutex output_mutex;

void print_line(const std::string& line) {
    std::lock_guard lock(output_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void run_input_line(const appshell::AppHandle& app, const std::string& line) {
    const auto space = line.find(' ');
    std::string command = line.substr(0, space);
    std::string arguments = space == std::string::npos ? "{}" : line.substr(space + 1);
    appshell::Responder responder([command](appshell::InvokeAnswer answer) {
        if (const auto* resolved = std::get_if<appshell::Resolved>(&answer)) {
            print_line("ANSWER " + command + " r " + resolved->json);
        } else {
            print_line("ANSWER " + command + " e " + std::get<appshell::Rejected>(answer).error);
        }
    });
    zuvo::shell::dispatch_command(
        {std::move(command), appshell::JsonArgs{std::move(arguments)}, "main", responder}, app);
}

} // namespace

int main() {
    appshell::Builder builder;
    builder.setup([](appshell::App& app) {
        const appshell::AppHandle handle = app.handle();
        // As start-up does: the tray gets the handle, then the window shows.
        zuvo::shell::hand_app_to_tray(handle);
        if (const auto window = handle.get_main_window()) {
            (void)handle.show_window(*window);
            (void)handle.focus_window(*window);
        }
        zuvo::shell::set_window_visible(zuvo::shell::tray_cells(), true);

        // Raw reads, not stdio: a thread blocked inside stdio holds the stream's
        // lock, and ending the process flushes every stream.
        std::thread([handle] {
            std::string pending;
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::read(0, buffer, sizeof buffer)) > 0) {
                pending.append(buffer, static_cast<std::size_t>(got));
                std::size_t end = 0;
                while ((end = pending.find('\n')) != std::string::npos) {
                    appshell::post_to_main(
                        [handle, line = pending.substr(0, end)] { run_input_line(handle, line); });
                    pending.erase(0, end + 1);
                }
            }
        }).detach();
    });
    builder.invoke_handler([](appshell::Invocation& invocation, const appshell::AppHandle& app) {
        if (invocation.command == "test_report") {
            const auto* args = std::get_if<appshell::JsonArgs>(&invocation.payload);
            print_line("PAGE " + (args != nullptr ? args->text : std::string("?")));
            invocation.responder.resolve("null");
            return true;
        }
        return zuvo::shell::invoke_handler(invocation, app);
    });
    auto app = builder.build(test_context());
    if (!app) {
        std::fprintf(stderr, "tray_test_app: %s\n", app.error().c_str());
        return 1;
    }
    app->run();
    return 0;
}

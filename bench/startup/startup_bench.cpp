// Starts the shell from the compiled-in context, as the program does, and prints
// one line: milliseconds from exec to the page's first command, and the PSS in
// MiB of this process and of its WebKit processes once the page has settled.
#include "appshell/gtk/application.hpp"
#include "appshell/gtk/main_thread.hpp"
#include "shell/config/asset_provider.hpp"
#include "shell/config/context.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtk/gtk.h>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Seconds since boot at which this process was started (from /proc).
double process_start_seconds() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) {
        fields >> field;
    }
    return std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double uptime_seconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

long parent_of(const fs::path& proc) {
    std::ifstream in(proc / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long parent = -1;
    fields >> state >> parent;
    return parent;
}

// PSS in KiB of the process.
long pss_kib(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("Pss:")) {
            return std::stol(line.substr(4));
        }
    }
    return 0;
}

// This process and every process below it.
std::vector<long> process_tree() {
    std::vector<long> tree{getpid()};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const auto name = entry.path().filename().string();
            if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])) &&
                parent_of(entry.path()) == tree[i]) {
                tree.push_back(std::stol(name));
            }
        }
    }
    return tree;
}

} // namespace

struct Measurement {
    std::optional<double> first_command;
    long pss_kib = 0;
    std::size_t processes = 0;
};

gboolean measure_and_quit(gpointer data) {
    auto* measured = static_cast<Measurement*>(data);
    const auto tree = process_tree();
    measured->processes = tree.size();
    for (const long pid : tree) {
        measured->pss_kib += pss_kib(pid);
    }
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

int main() {
    const double started = process_start_seconds();
    Measurement measured;

    appshell::Builder builder;
    builder.setup([](appshell::App& app) {
        const auto handle = app.handle();
        if (const auto main = handle.get_main_window()) {
            (void)handle.center_window(*main);
            (void)handle.show_window(*main);
        }
    });
    builder.invoke_handler([&](appshell::Invocation& invocation, const appshell::AppHandle&) {
        invocation.responder.resolve(R"("0.9.0")");
        if (!measured.first_command) {
            measured.first_command = uptime_seconds();
            // Let the page settle before its memory is read.
            g_timeout_add(2000, measure_and_quit, &measured);
        }
        return true;
    });
    auto context =
        zuvo::shell::config::generate_context(std::make_shared<zuvo::shell::config::AssetProvider>(
            zuvo::shell::config::embedded_table()));
    auto app = builder.build(std::move(context));
    if (!app) {
        std::fprintf(stderr, "startup_bench: %s\n", app.error().c_str());
        return 1;
    }
    g_timeout_add_seconds(
        60,
        [](gpointer) {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    app->run();
    if (!measured.first_command) {
        std::fprintf(stderr, "startup_bench: the page never invoked a command\n");
        return 1;
    }
    std::printf("%.0f %.1f %zu\n", (*measured.first_command - started) * 1000.0,
                static_cast<double>(measured.pss_kib) / 1024.0, measured.processes);
    std::fflush(stdout);
    _exit(0);
}

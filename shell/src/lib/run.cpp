/*
 * Starts the application and keeps it running until the process ends. run first decides crash
 * reporting from the settings file and the SENTRY_DSN variable. It then assembles the shell
 * builder with the plugins, the "ota" scheme and the second-instance, setup, window-event and
 * command handlers. The compiled-in context is built on a separate thread with a larger stack, the
 * application is built from that context and its loop runs. Any failure along the way ends in
 * fatal.
 */
#include "shell/src/lib/run.hpp"

#include "appshell/core/process_control.hpp"
#include "appshell/gtk/application.hpp"
#include "common/util/fatal.hpp"
#include "shell/config/asset_provider.hpp"
#include "shell/config/context.hpp"
#include "shell/src/lib/crash_reporting.hpp"
#include "shell/src/lib/invoke_handler.hpp"
#include "shell/src/lib/plugins.hpp"
#include "shell/src/lib/program_setup.hpp"
#include "shell/src/lib/settings_file.hpp"
#include "shell/src/lib/window_events.hpp"
#include "shell/src/ota/ota_scheme_adapter.hpp"

#include <cstdlib>
#include <glib.h>
#include <memory>
#include <pthread.h>

namespace zuvo::shell {

namespace {

constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

// Carries the assets in and the context out. It lives on the caller's stack, which stays valid
// because the caller joins the thread before reading it.
struct ContextJob {
    std::shared_ptr<const appshell::AssetSource> assets;
    std::optional<appshell::ShellContext> context;
};

// The thread's start routine catches everything, so no exception leaves the thread; an empty
// context is the only sign of failure.
void* build_context(void* job_pointer) {
    auto* job = static_cast<ContextJob*>(job_pointer);
    try {
        job->context = config::generate_context(std::move(job->assets));
    } catch (...) {
        // Left empty: the caller reports the failed construction.
    }
    return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
appshell::ShellContext
generate_context_on_large_stack(std::shared_ptr<const appshell::AssetSource> assets) {
    ContextJob job{std::move(assets), std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_thread_stack);
    pthread_t thread;
    const int created = pthread_create(&thread, &attributes, build_context, &job);
    // Only pthread_create needs the attributes, so they are released before its result is checked.
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        fatal("unable to create thread with 8MiB stack");
    }
    // Thread names are limited to 15 bytes on Linux.
    pthread_setname_np(thread,
                       std::string("generated shell context creation").substr(0, 15).c_str());
    // Joining before touching job makes the thread's write to job.context visible here.
    pthread_join(thread, nullptr);
    if (!job.context) {
        fatal("the generated Shell `Context` panicked during creation");
    }
    return std::move(*job.context);
}

} // namespace

const std::string& init_release_name() {
    static const std::string release = "zuvo@0.9.0";
    return release;
}

// The settings switch is tested first, so read_dsn runs only when reporting is allowed. A null
// pointer or text that is not valid UTF-8 gives none; otherwise the DSN is copied into the
// settings.
std::optional<CrashReportingSettings>
decide_crash_reporting(bool allowed_by_settings, const std::function<const char*()>& read_dsn) {
    if (!allowed_by_settings) {
        return std::nullopt;
    }
    const char* dsn = read_dsn();
    if (dsn == nullptr || !g_utf8_validate(dsn, -1, nullptr)) {
        return std::nullopt;
    }
    return CrashReportingSettings{dsn, init_release_name(), "production"};
}

void run() {
    // Held in run's frame, so a started client stays alive for the rest of the program.
    std::optional<CrashReporting> crash_reporting;
    if (auto settings = decide_crash_reporting(read_crash_reporting_setting(),
                                               [] { return std::getenv("SENTRY_DSN"); })) {
        crash_reporting = start_crash_reporting(std::move(*settings));
    }

    appshell::Builder builder;
    add_plugins(builder);
    builder.register_asynchronous_uri_scheme_protocol("ota", ota::ota_scheme);
    builder.single_instance([](const appshell::AppHandle& app, std::vector<std::string>,
                               std::string) { handle_second_instance(app); });
    builder.setup([](appshell::App& app) { setup_app(app.handle(), program_setup_parts()); });
    builder.on_window_event(handle_window_event);
    builder.invoke_handler(invoke_handler);

    auto assets = std::make_shared<config::AssetProvider>(config::embedded_table());
    auto context = generate_context_on_large_stack(std::move(assets));

    auto app = builder.build(std::move(context));
    if (!app) {
        fatal("error while running shell application: " + app.error());
    }
    app->run();
    // The last window is gone: the process ends here, as it would from the tray.
    appshell::end_process(0);
}

} // namespace zuvo::shell

/*
 * Collects an application's plugins, extra URI schemes and handlers into one BackendParts, then
 * turns them into a GTK backend wrapped in an App. Each configuring method moves its argument into
 * the parts and returns the builder, so calls chain; build() then moves those parts into the
 * backend. build() checks the schemes, initialises GTK and adopts the calling thread as the main
 * thread. It then has the backend compile its origin filter, claim single instance and create its
 * windows, in that order, before run() enters the loop.
 */
#include "appshell/gtk/application.hpp"
#include "appshell/gtk/gtk_backend.hpp"
#include "appshell/gtk/main_thread.hpp"

namespace appshell {

// Holds the parts behind one pointer, so moving a Builder moves only that pointer.
struct Builder::Parts {
    BackendParts parts;
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    parts_->parts.plugins.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::register_asynchronous_uri_scheme_protocol(std::string scheme,
                                                            SchemeHandler handler) {
    parts_->parts.schemes.emplace_back(std::move(scheme), std::move(handler));
    return *this;
}

Builder& Builder::setup(SetupHandler handler) {
    parts_->parts.setup = std::move(handler);
    return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
    // Wraps the window-only handler in the app-aware form, dropping the app handle, so the backend
    // keeps one kind of window-event handler; a later call to either overload replaces the earlier
    // one.
    parts_->parts.window_event =
        [handler = std::move(handler)](const AppHandle&, const WindowRef& window,
                                       WindowEvent& event) { handler(window, event); };
    return *this;
}

Builder& Builder::on_window_event(AppWindowEventHandler handler) {
    parts_->parts.window_event = std::move(handler);
    return *this;
}

Builder& Builder::single_instance(SecondInstanceHandler handler) {
    parts_->parts.second_instance = std::move(handler);
    return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
    parts_->parts.invoke = std::move(handler);
    return *this;
}

std::expected<App, std::string> Builder::build(ShellContext context) {
    // Checked before GTK starts: the shell serves its own scheme itself, so a plugin may not
    // register that name.
    for (const auto& [scheme, handler] : parts_->parts.schemes) {
        if (scheme == application_scheme) {
            return std::unexpected("the scheme " + scheme + " is the shell's own");
        }
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        return std::unexpected("cannot open the display");
    }
    // The origin filter must be compiled before the windows exist, because create_view adds it to
    // each new content manager only if it is already there.
    adopt_main_thread();
    auto backend = std::make_shared<GtkBackend>(std::move(context), std::move(parts_->parts));
    backend->compile_origin_filter();
    backend->claim_single_instance();
    if (auto created = backend->create_windows(); !created) {
        return std::unexpected(created.error());
    }
    return App(std::move(backend));
}

App::App(std::shared_ptr<GtkBackend> backend) : backend_(std::move(backend)) {}

AppHandle App::handle() const {
    return backend_->handle();
}

void App::run() {
    backend_->run(*this);
}

} // namespace appshell

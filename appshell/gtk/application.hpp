#pragma once

#include "appshell/core/app_handle.hpp"
#include "appshell/core/context.hpp"
#include "appshell/core/invocation.hpp"
#include "appshell/core/plugin.hpp"
#include "appshell/core/window_event.hpp"
#include "appshell/gtk/scheme.hpp"
#include "appshell/gtk/single_instance.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace appshell {

class GtkBackend;

// The built application. run() hands the calling (main) thread to the GTK loop.
class App {
  public:
    explicit App(std::shared_ptr<GtkBackend> backend);

    AppHandle handle() const;
    // Runs the loop: plugins are set up in order, then the setup step, then events
    // flow. Returns only when the last window is gone; the caller then exits.
    void run();

  private:
    std::shared_ptr<GtkBackend> backend_;
};

using SetupHandler = std::function<void(App&)>;
using WindowEventHandler = std::function<void(const WindowRef&, WindowEvent&)>;
// The same with the application the window belongs to.
using AppWindowEventHandler = std::function<void(const AppHandle&, const WindowRef&, WindowEvent&)>;
// Receives every program command (names without "plugin:") on the main thread and
// answers whether it knew it: a known command it takes and answers through the
// invocation's responder; an unknown one it leaves as it is and gives false, and
// the shell rejects it with "Command {} not found".
using InvokeHandler = std::function<bool(Invocation&, const AppHandle&)>;

class Builder {
  public:
    Builder();
    ~Builder();
    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;

    Builder& plugin(std::unique_ptr<Plugin> plugin);
    // The scheme's pages are reached as "<scheme>://localhost/…"; navigations to
    // "http://<scheme>.localhost/…" are mapped there and never reach the network.
    Builder& register_asynchronous_uri_scheme_protocol(std::string scheme, SchemeHandler handler);
    Builder& setup(SetupHandler handler);
    Builder& on_window_event(WindowEventHandler handler);
    Builder& on_window_event(AppWindowEventHandler handler);
    // One running copy per session, named by the context's identifier: a later
    // start reaches the handler of the first and ends with exit code 0 during
    // build(). Without a session bus every start runs on its own (a warning on the
    // standard error stream says so).
    Builder& single_instance(SecondInstanceHandler handler);
    Builder& invoke_handler(InvokeHandler handler);

    // Initialises GTK on the calling thread (which becomes the main thread) and
    // creates the windows of the context, hidden or shown as configured.
    std::expected<App, std::string> build(ShellContext context);

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The scheme the embedded files are served from: "app://localhost/".
inline constexpr const char* application_scheme = "app";

} // namespace appshell

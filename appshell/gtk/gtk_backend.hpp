#pragma once

#include "appshell/core/app_handle.hpp"
#include "appshell/core/context.hpp"
#include "appshell/core/embedded_lookup.hpp"
#include "appshell/core/plugin.hpp"
#include "appshell/gtk/application.hpp"
#include "appshell/gtk/gobject_ptr.hpp"
#include "appshell/gtk/origin_filter.hpp"
#include "appshell/gtk/scheme.hpp"
#include "appshell/gtk/webview_window.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace appshell {

// What the builder collected, handed to the backend once.
struct BackendParts {
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::vector<std::pair<std::string, SchemeHandler>> schemes;
    SetupHandler setup;
    AppWindowEventHandler window_event;
    SecondInstanceHandler second_instance;
    InvokeHandler invoke;
};

// The running application over GTK and WebKitGTK. Windows, web views and the
// handlers live on the main thread; the AppBackend operations may be called from
// any thread and reach the main thread through post_to_main.
class GtkBackend : public AppBackend, public std::enable_shared_from_this<GtkBackend> {
  public:
    GtkBackend(ShellContext context, BackendParts parts);
    ~GtkBackend() override;

    // Main thread, before the windows: readies the filter that keeps the plain-HTTP spellings
    // of the shell's origins off the network. Without it (its folder cannot be written) the
    // shell warns and goes on: its pages' policy names none of those origins.
    void compile_origin_filter();
    // Main thread: creates the web context and the configured windows.
    std::expected<void, std::string> create_windows();
    // Main thread: sets up the plugins, calls the setup step and runs the loop.
    void run(App& app);

    AppHandle handle();

    // Main thread, before the windows: claims the session's single instance when
    // the builder asked for it. Ends the process (code 0) in a later copy.
    void claim_single_instance();

    std::expected<void, std::string> emit_event(std::string_view event,
                                                std::string payload_json) override;
    std::optional<WindowRef> get_main_window() override;
    std::expected<void, std::string> navigate_window(const WindowRef& window,
                                                     std::string url) override;
    std::expected<std::filesystem::path, std::string> app_data_dir() override;
    std::optional<EmbeddedAsset> lookup_embedded_asset(std::string_view path) override;

    std::expected<void, std::string> show_window(const WindowRef& window) override;
    std::expected<void, std::string> hide_window(const WindowRef& window) override;
    std::expected<void, std::string> unminimize_window(const WindowRef& window) override;
    std::expected<void, std::string> focus_window(const WindowRef& window) override;
    std::expected<void, std::string> center_window(const WindowRef& window) override;
    std::expected<PhysicalSize, std::string> outer_size(const WindowRef& window) override;
    std::expected<PhysicalPosition, std::string> outer_position(const WindowRef& window) override;
    std::expected<void, std::string> set_outer_position(const WindowRef& window,
                                                        PhysicalPosition position) override;
    std::expected<std::optional<Monitor>, std::string> primary_monitor() override;
    std::expected<void, std::string> set_window_icon(const WindowRef& window, Image icon) override;

    std::vector<WindowRef> windows() override;
    std::expected<WindowState, std::string> window_state(const WindowRef& window) override;
    std::expected<std::vector<Monitor>, std::string> available_monitors() override;
    std::expected<std::optional<Monitor>, std::string>
    current_monitor(const WindowRef& window) override;
    std::expected<std::optional<Monitor>, std::string>
    monitor_from_point(PhysicalPosition point) override;
    std::expected<PhysicalPosition, std::string> cursor_position() override;
    std::expected<void, std::string> start_dragging(const WindowRef& window) override;
    std::expected<void, std::string> toggle_maximize(const WindowRef& window) override;

    void exit(int code) override;
    std::expected<void, std::string> restart() override;

    // Main thread, from the bridge and the scheme plumbing.
    void dispatch(Invocation invocation);
    std::string label_of(WebKitWebView* view) const;
    bool is_local_page(WebKitWebView* view) const;
    // An address of the application scheme or of a registered one.
    bool is_local_uri(std::string_view uri) const;
    // "app://localhost" or "<registered scheme>://localhost".
    bool is_local_origin(std::string_view origin) const;
    void serve_scheme(const std::string& scheme, SchemeRequest request, SchemeContext context,
                      SchemeResponder responder);
    std::optional<std::string> map_local_origin(std::string_view uri) const;

  private:
    WebKitWebView* create_view(const WindowSettings& settings);
    std::expected<void, std::string> with_window(const WindowRef& window,
                                                 const std::function<void(WebviewWindow&)>& op);
    // A query of the window on the main thread: its answer, or the error of a missing window.
    template <class Query>
    auto read_window(const WindowRef& window, Query query)
        -> std::expected<std::invoke_result_t<Query, WebviewWindow&>, std::string> {
        std::optional<std::invoke_result_t<Query, WebviewWindow&>> answer;
        auto done = with_window(window, [&](WebviewWindow& w) { answer = query(w); });
        if (!done) {
            return std::unexpected(done.error());
        }
        return std::move(*answer);
    }
    void window_destroyed(const std::string& label);

    ShellContext context_;
    BackendParts parts_;
    PagePolicy policy_;
    std::string architecture_;
    GObjectPtr<WebKitWebContext> web_context_;
    ContentFilter origin_filter_;
    std::map<std::string, std::unique_ptr<WebviewWindow>> windows_; // main thread only
    mutable std::mutex labels_mutex_;
    std::set<std::string> labels_;
    std::atomic<bool> loop_running_{false};
    std::unique_ptr<SingleInstance> single_instance_;
    std::atomic<bool> exit_requested_{false};
    std::atomic<int> exit_code_{0};
};

} // namespace appshell

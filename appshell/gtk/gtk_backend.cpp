/*
 * Runs the shell on GTK and WebKitGTK. One web context serves every window; the shell's scheme and
 * each plugin scheme are registered on it, and each configured window gets a web view with its own
 * bridge script, frame token and the shared origin filter. Scheme requests enter through
 * on_scheme_request, become SchemeRequests and go through serve_scheme to the embedded-asset
 * server or a plugin handler; the responder finishes the WebKit request on the main thread. Bridge
 * invocations reach dispatch, which checks the page and routes the command. Window objects live in
 * windows_, changed by main-thread tasks; labels_ mirrors their labels under labels_mutex_ so
 * windows() and get_main_window() can read them from another thread.
 */
#include "appshell/gtk/gtk_backend.hpp"

#include "appshell/core/event_name.hpp"
#include "appshell/core/process_control.hpp"
#include "appshell/core/task_runtime.hpp"
#include "appshell/gtk/bridge.hpp"
#include "appshell/gtk/bridge_script.hpp"
#include "appshell/gtk/main_thread.hpp"
#include "common/util/private_folder.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <libsoup/soup.h>
#include <sys/utsname.h>

namespace appshell {

namespace {

// Reports uname's machine field, such as "x86_64" or "aarch64", as the architecture the bridge
// script exposes; "unknown" if uname fails.
std::string machine_architecture() {
    utsname names{};
    if (uname(&names) != 0) {
        return "unknown";
    }
    return names.machine;
}

std::string page_uri(const std::string& scheme, std::string_view path) {
    return scheme + "://localhost/" + std::string(path.starts_with('/') ? path.substr(1) : path);
}

// Everything before the first colon; an address with no colon gives an empty string.
std::string scheme_of(std::string_view uri) {
    const auto colon = uri.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(uri.substr(0, colon));
}

// The policy an answer for the request path `raw_path` carries; none without a policy.
std::optional<std::string> answer_policy(const AssetSource* assets, const PagePolicy& policy,
                                         std::string_view raw_path) {
    // The path is percent-decoded before it is keyed, so "/a%20b.html" finds the same page policy
    // as "/a b.html".
    return page_policy_for(assets, policy, page_key(percent_decode(raw_path)));
}

boost::asio::awaitable<void> serve_embedded_request(std::shared_ptr<const AssetSource> assets,
                                                    PagePolicy policy, std::string path,
                                                    SchemeResponder responder) {
    SchemeResponse response;
    // With no asset source every request ends in a 404.
    auto asset = assets ? serve_embedded(*assets, policy, percent_decode(path)) : std::nullopt;
    // A page keeps the policy of the file it is; any other answer gets the request path's, as
    // the registered schemes' answers do.
    auto page_policy = asset && asset->content_security_policy
                           ? asset->content_security_policy
                           : answer_policy(assets.get(), policy, path);
    if (!asset) {
        const std::string_view text = "Not Found";
        response.status = 404;
        response.headers.emplace_back("Content-Type", "text/plain");
        response.body.assign(text.begin(), text.end());
    } else {
        response.headers.emplace_back("Content-Type", asset->mime_type);
        response.body = std::move(asset->bytes);
    }
    // The 404 answer also carries the request path's policy when one applies.
    if (page_policy) {
        response.headers.emplace_back("Content-Security-Policy", std::move(*page_policy));
    }
    responder.respond(std::move(response));
    co_return;
}

// One scheme request; finished exactly once, always on the main thread. A request
// whose responder is dropped unanswered fails instead of hanging the page.
class PendingSchemeRequest {
  public:
    // `allowed_origin`: one of the shell's own origins that asked across schemes.
    PendingSchemeRequest(WebKitURISchemeRequest* request, std::string allowed_origin)
        : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
          allowed_origin_(std::move(allowed_origin)) {}
    // The lambda takes copies of the pointer and flag, because when posted to the main thread it
    // runs after this object is already destroyed.
    ~PendingSchemeRequest() {
        auto* request = request_;
        const bool finished = finished_;
        auto release = [request, finished] {
            // A request that was never answered is failed with an error, so the page does not wait
            // on it; each request ends once, either with an answer or with this error.
            if (!finished) {
                GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED,
                                                    "the request was not answered");
                webkit_uri_scheme_request_finish_error(request, error);
                g_error_free(error);
            }
            g_object_unref(request);
        };
        if (is_main_thread()) {
            release();
        } else {
            post_to_main(release);
        }
    }
    PendingSchemeRequest(const PendingSchemeRequest&) = delete;
    PendingSchemeRequest& operator=(const PendingSchemeRequest&) = delete;

    // finished_ is set first so the destructor does not finish the request a second time; the
    // responder arranges that this runs on the main thread.
    void finish(SchemeResponse response) {
        finished_ = true;
        const gsize size = response.body.size();
        // The body moves to the heap and the GBytes takes ownership of it: its free function
        // deletes the vector once the bytes are released, so the body is not copied. release()
        // comes only after the GBytes holds the pointer.
        auto body = std::make_unique<std::vector<std::uint8_t>>(std::move(response.body));
        GBytes* bytes = g_bytes_new_with_free_func(
            body->data(), size,
            [](gpointer owned) {
                std::unique_ptr<std::vector<std::uint8_t>>(
                    static_cast<std::vector<std::uint8_t>*>(owned));
            },
            body.get());
        body.release();
        // The stream keeps its own reference to the bytes, so the local one can be dropped at
        // once.
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        g_bytes_unref(bytes);
        WebKitURISchemeResponse* answer =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
        g_object_unref(stream);
        webkit_uri_scheme_response_set_status(answer, response.status, nullptr);
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : response.headers) {
            // Content-Type is set on the response itself as well as appended with the other
            // headers.
            if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
                webkit_uri_scheme_response_set_content_type(answer, value.c_str());
            }
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        }
        // The shell's pages may read each other's schemes; no other origin may.
        if (!allowed_origin_.empty() &&
            soup_message_headers_get_one(headers, "Access-Control-Allow-Origin") == nullptr) {
            soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                                        allowed_origin_.c_str());
        }
        webkit_uri_scheme_response_set_http_headers(answer, headers);
        webkit_uri_scheme_request_finish_with_response(request_, answer);
        g_object_unref(answer);
    }

  private:
    WebKitURISchemeRequest* request_;
    std::string allowed_origin_;
    bool finished_ = false;
};

// User data for WebKit's scheme callback, one per scheme; WebKit frees it through the destroy
// function given in create_windows.
struct SchemeTarget {
    GtkBackend* backend;
    std::string scheme;
};

// Reads in 16 KiB chunks until the end of the stream or a read error; reading stops once the body
// holds at least max_invocation_payload bytes. A null stream gives an empty body.
std::vector<std::uint8_t> read_body(GInputStream* stream) {
    std::vector<std::uint8_t> body;
    if (stream == nullptr) {
        return body;
    }
    std::uint8_t chunk[16384];
    while (body.size() < max_invocation_payload) {
        const gssize got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
        if (got <= 0) {
            break;
        }
        body.insert(body.end(), chunk, chunk + got);
    }
    return body;
}

// Copies WebKit's request into a SchemeRequest (method defaulting to GET) and hands it to the
// backend, together with a responder that finishes the request.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto* target = static_cast<SchemeTarget*>(data);
    SchemeRequest incoming;
    incoming.uri = webkit_uri_scheme_request_get_uri(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    incoming.method = method != nullptr ? method : "GET";
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer list) {
                static_cast<decltype(incoming.headers)*>(list)->emplace_back(name, value);
            },
            &incoming.headers);
    }
    incoming.body = read_body(webkit_uri_scheme_request_get_http_body(request));

    // Only an Origin header naming one of the shell's own origins is kept, and with several the
    // last one wins; any other origin leaves the CORS header off.
    std::string allowed_origin;
    for (const auto& [name, value] : incoming.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Origin") == 0 &&
            target->backend->is_local_origin(value)) {
            allowed_origin = value;
        }
    }
    // Shared, so every copy of the responder, and any task holding one, keeps the request alive;
    // when the last copy goes without an answer, the destructor fails the request.
    auto pending = std::make_shared<PendingSchemeRequest>(request, std::move(allowed_origin));
    SchemeResponder responder([pending](SchemeResponse response) {
        // Finishes at once when already on the main thread; otherwise it moves the answer into a
        // main-thread task.
        if (is_main_thread()) {
            pending->finish(std::move(response));
        } else {
            post_to_main([pending, response = std::move(response)]() mutable {
                pending->finish(std::move(response));
            });
        }
    });
    // label_of gives an empty label when the requesting view is not one of the shell's windows.
    SchemeContext context{
        target->backend->handle(),
        target->backend->label_of(webkit_uri_scheme_request_get_web_view(request))};
    target->backend->serve_scheme(target->scheme, std::move(incoming), std::move(context),
                                  std::move(responder));
}

// Without a GPU render node the web view's compositor would run OpenGL in software:
// slower to the first frame and far larger than drawing the page without it.
bool has_gpu_render_node() {
    // With the error_code overload, a missing or unreadable /dev/dri yields no entries instead of
    // throwing, so the answer is then false.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) {
            return true;
        }
    }
    return false;
}

// Follows the XDG base-directory rule: XDG_DATA_HOME if it is absolute, else $HOME/.local/share;
// relative values are ignored.
std::expected<std::filesystem::path, std::string> user_data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg);
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return std::unexpected("neither XDG_DATA_HOME nor HOME names a folder");
}

} // namespace

// policy_ reads context_ after it has been moved in, which holds only while context_ is declared
// before policy_.
GtkBackend::GtkBackend(ShellContext context, BackendParts parts)
    : context_(std::move(context)), parts_(std::move(parts)),
      policy_{context_.configuration.app.security.csp,
              context_.configuration.app.security.dangerous_disable_asset_csp_modification},
      architecture_(machine_architecture()) {}

GtkBackend::~GtkBackend() = default;

// Compiles one content filter over the shell's scheme, "ipc" and every plugin scheme, cached under
// the user's cache folder; if that fails the shell only warns and runs without the filter.
void GtkBackend::compile_origin_filter() {
    // The command channel has a plain-HTTP origin of its own name in the product's page too.
    std::vector<std::string> names{application_scheme, "ipc"};
    for (const auto& [name, handler] : parts_.schemes) {
        names.push_back(name);
    }
    const auto folder = std::filesystem::path(g_get_user_cache_dir()) /
                        context_.configuration.identifier / "content-filters";
    auto compiled = compile_content_filter(folder, "local-origins", local_origin_rules(names));
    if (!compiled) {
        std::fprintf(stderr, "warning: the shell's origins are not kept off the network: %s\n",
                     compiled.error().c_str());
        return;
    }
    origin_filter_ = std::move(*compiled);
}

// Needs the backend to be owned by a shared_ptr, as build() makes it; otherwise shared_from_this
// throws.
AppHandle GtkBackend::handle() {
    return AppHandle(shared_from_this());
}

// Does nothing without a second-instance handler. A second copy of the program ends here with exit
// code 0; the first copy keeps the claim, which restart() releases.
void GtkBackend::claim_single_instance() {
    if (!parts_.second_instance) {
        return;
    }
    std::weak_ptr<GtkBackend> self = weak_from_this();
    // A later start heard before the loop runs waits behind the setup step, which
    // the loop runs first.
    auto queued = [handler = parts_.second_instance](const AppHandle& app,
                                                     std::vector<std::string> arguments,
                                                     std::string directory) {
        // The handler runs as a main-thread task, not on the thread that heard the later start.
        post_to_main([app, handler, arguments = std::move(arguments),
                      directory = std::move(directory)]() mutable {
            handler(app, std::move(arguments), std::move(directory));
        });
    };
    // The app handle is made on demand through a weak pointer, so the claim holds no strong
    // reference to the backend.
    auto claimed = SingleInstance::claim(
        context_.configuration.identifier, [self] { return self.lock()->handle(); },
        std::move(queued));
    if (!claimed) {
        std::fprintf(stderr, "warning: single instance is off: %s\n", claimed.error().c_str());
        return;
    }
    if (claimed->first == SingleInstance::Role::second) {
        end_process(0);
    }
    single_instance_ = std::move(claimed->second);
}

// Sets up the shared web context, registers every scheme, then creates each window whose settings
// say create and loads its start page on the shell's scheme; the code shown always returns
// success.
std::expected<void, std::string> GtkBackend::create_windows() {
    const auto data_dir = app_data_dir();
    // Without a data folder the context uses WebKit's default storage and no private folders are
    // made; a failure to make a folder is only a warning.
    if (data_dir) {
        const auto own_cache =
            std::filesystem::path(g_get_user_cache_dir()) / context_.configuration.identifier;
        const auto cache = own_cache / "webview";
        // The page's storage holds what signs the user in: the user's alone, also where an
        // older version left it open.
        for (const auto& folder : {*data_dir, own_cache}) {
            if (auto made = zuvo::make_private_folder(folder); !made) {
                std::fprintf(stderr, "warning: %s\n", made.error().c_str());
            }
        }
        // Page storage goes under the data folder's webview subfolder and the cache under the
        // cache folder's webview subfolder.
        GObjectPtr<WebKitWebsiteDataManager> manager(
            webkit_website_data_manager_new("base-data-directory", (*data_dir / "webview").c_str(),
                                            "base-cache-directory", cache.c_str(), nullptr));
        web_context_.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
    } else {
        web_context_.reset(webkit_web_context_new());
    }
    // The windows show the program's own pages, one at a time: no back-forward cache
    // and the smallest memory caches.
    webkit_web_context_set_cache_model(web_context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    std::vector<std::string> schemes{application_scheme};
    for (const auto& [name, handler] : parts_.schemes) {
        schemes.push_back(name);
    }
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
    // Each scheme is marked secure and CORS-enabled, so its pages count as secure contexts and can
    // fetch from the other schemes of the shell.
    for (const auto& scheme : schemes) {
        auto target = std::make_unique<SchemeTarget>(this, scheme);
        webkit_web_context_register_uri_scheme(
            web_context_.get(), scheme.c_str(), on_scheme_request, target.release(),
            [](gpointer owned) {
                std::unique_ptr<SchemeTarget>(static_cast<SchemeTarget*>(owned));
            });
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }

    for (const auto& settings : context_.configuration.app.windows) {
        if (!settings.create) {
            continue;
        }
        WebKitWebView* view = create_view(settings);
        WebviewWindow::Callbacks callbacks{
            [this, label = settings.label](WindowEvent& event) {
                if (parts_.window_event) {
                    parts_.window_event(handle(), WindowRef{label}, event);
                }
            },
            [this, label = settings.label] { window_destroyed(label); },
            [this](std::string_view uri) { return map_local_origin(uri); }};
        auto window = std::make_unique<WebviewWindow>(settings, view, context_.default_window_icon,
                                                      callbacks);
        window->load(page_uri(application_scheme, settings.url));
        {
            // labels_ changes under the mutex so windows() on another thread sees the new label;
            // windows_ is changed without it.
            std::lock_guard lock(labels_mutex_);
            labels_.insert(settings.label);
        }
        windows_.emplace(settings.label, std::move(window));
    }
    return {};
}

// Each view gets its own content manager and frame token. The bridge script, with every plugin's
// page script appended, runs at document start in the top frame only, and connect_bridge gets the
// same token, so the main frame's calls can be told from other frames' calls.
WebKitWebView* GtkBackend::create_view(const WindowSettings& settings) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    auto token = new_frame_token();
    std::string script = bridge_script(architecture_, token);
    for (const auto& plugin : parts_.plugins) {
        if (auto extra = plugin->page_script()) {
            script += "\n" + *extra;
        }
    }
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, user_script);
    webkit_user_script_unref(user_script);
    // Added only when compile_origin_filter succeeded.
    if (origin_filter_) {
        webkit_user_content_manager_add_filter(manager, origin_filter_.get());
    }
    connect_bridge(manager, this, settings.label, std::move(token));

    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                     "user-content-manager", manager, nullptr));
    // The view holds its own reference to the manager, so the local one is dropped.
    g_object_unref(manager);
    WebKitSettings* web_settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(web_settings, !settings.javascript_disabled);
    // Developer tools stay off unless the window settings turn them on.
    webkit_settings_set_enable_developer_extras(web_settings, settings.devtools.value_or(false));
    if (!has_gpu_render_node()) {
        webkit_settings_set_hardware_acceleration_policy(web_settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    if (settings.user_agent) {
        webkit_settings_set_user_agent(web_settings, settings.user_agent->c_str());
    }
    return view;
}

// Plugin setup and then the app's setup handler are queued before the loop starts, so they come
// first among the loop's tasks. With no window, gtk_main is skipped and run() goes straight on.
void GtkBackend::run(App& app) {
    loop_running_ = true;
    post_to_main([this, &app] {
        const AppHandle app_handle = handle();
        for (const auto& plugin : parts_.plugins) {
            plugin->setup(app_handle);
        }
        if (parts_.setup) {
            parts_.setup(app);
        }
    });
    if (!windows_.empty()) {
        gtk_main();
    }
    loop_running_ = false;
    // An exit requested while the loop was running ends the process here, after gtk_main has
    // returned.
    if (exit_requested_) {
        end_process(exit_code_);
    }
}

void GtkBackend::exit(int code) {
    // The code is stored before the loop is asked to quit, so run() can pass it to end_process
    // afterwards.
    exit_code_ = code;
    exit_requested_ = true;
    if (!loop_running_) {
        end_process(code);
    }
    // The loop finishes what it is doing; run() then ends the process.
    post_to_main([] { gtk_main_quit(); });
}

std::expected<void, std::string> GtkBackend::restart() {
    // failed starts as success and is read only after run_on_main has returned, so the result is
    // whatever the new start reported.
    std::expected<void, std::string> failed;
    const auto attempt = [&] {
        // The new start must find the session's name free, or it would take itself
        // for a second copy and end.
        if (single_instance_) {
            single_instance_->release();
        }
        failed = replace_process_with_new_start();
    };
    if (loop_running_) {
        run_on_main(attempt);
    } else {
        attempt();
    }
    return failed;
}

// The label leaves labels_ at once, so windows() stops listing it; the window object is erased in
// a later main-thread task, and erasing the last one quits the loop.
void GtkBackend::window_destroyed(const std::string& label) {
    {
        std::lock_guard lock(labels_mutex_);
        labels_.erase(label);
    }
    // The window object is still inside its own signal; drop it afterwards.
    post_to_main([this, label] {
        windows_.erase(label);
        if (windows_.empty()) {
            gtk_main_quit();
        }
    });
}

std::optional<std::string> GtkBackend::map_local_origin(std::string_view uri) const {
    for (const auto& [scheme, handler] : parts_.schemes) {
        const std::string origin = "http://" + scheme + ".localhost";
        if (!uri.starts_with(origin)) {
            continue;
        }
        const auto rest = uri.substr(origin.size());
        if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') {
            const std::string_view path = rest.empty() || rest.front() != '/' ? "/" : "";
            return scheme + "://localhost" + std::string(path) + std::string(rest);
        }
    }
    return std::nullopt;
}

// A linear search by view pointer; an empty label when no window holds the view.
std::string GtkBackend::label_of(WebKitWebView* view) const {
    for (const auto& [label, window] : windows_) {
        if (window->view() == view) {
            return label;
        }
    }
    return {};
}

// An exact comparison, so an origin with a trailing slash or a port does not match.
bool GtkBackend::is_local_origin(std::string_view origin) const {
    if (origin == std::string(application_scheme) + "://localhost") {
        return true;
    }
    for (const auto& [name, handler] : parts_.schemes) {
        if (origin == name + "://localhost") {
            return true;
        }
    }
    return false;
}

// Judged by the view's current address, so a window that has navigated off the shell's schemes can
// no longer run commands.
bool GtkBackend::is_local_page(WebKitWebView* view) const {
    const char* uri = webkit_web_view_get_uri(view);
    return is_local_uri(uri != nullptr ? uri : "");
}

bool GtkBackend::is_local_uri(std::string_view uri) const {
    const std::string scheme = scheme_of(uri);
    if (scheme == application_scheme) {
        return true;
    }
    for (const auto& [name, handler] : parts_.schemes) {
        if (scheme == name) {
            return true;
        }
    }
    return false;
}

// Checks run in order: the window must exist and show a local page; a plain command goes to the
// app's invoke handler, where no handler or a false result gives the unknown-command rejection; a
// "plugin:" command needs the permission authority's consent and then goes to the named plugin.
void GtkBackend::dispatch(Invocation invocation) {
    const auto window = windows_.find(invocation.webview_label);
    if (window == windows_.end() || !is_local_page(window->second->view())) {
        invocation.responder.reject(
            fmt::format("Command {} not allowed from this page", invocation.command));
        return;
    }
    const std::string_view command = invocation.command;
    if (!command.starts_with("plugin:")) {
        if (!parts_.invoke || !parts_.invoke(invocation, handle())) {
            reject_unknown_command(invocation);
        }
        return;
    }
    const auto& authority = context_.permission_authority;
    if (!authority || !authority->allows(command, invocation.webview_label)) {
        invocation.responder.reject(fmt::format("Command {} not allowed by ACL", command));
        return;
    }
    // For example "plugin:dialog|open" gives plugin "dialog" and command "open". Without a bar the
    // whole rest becomes the plugin name, no plugin matches, and the command is rejected as
    // unknown.
    const auto target = command.substr(7);
    const auto bar = target.find('|');
    const auto plugin_name = target.substr(0, bar);
    for (const auto& plugin : parts_.plugins) {
        if (bar != std::string_view::npos && plugin->name() == plugin_name) {
            const std::string plugin_command(target.substr(bar + 1));
            plugin->invoke(plugin_command, std::move(invocation), handle());
            return;
        }
    }
    reject_unknown_command(invocation);
}

// The shell's own scheme is served from the embedded assets as a task; any other scheme goes to
// its first matching handler. A scheme with no handler drops the responder, and
// PendingSchemeRequest then fails the request.
void GtkBackend::serve_scheme(const std::string& scheme, SchemeRequest request,
                              SchemeContext context, SchemeResponder responder) {
    if (scheme == application_scheme) {
        spawn_task(serve_embedded_request(context_.assets, policy_,
                                          std::string(raw_uri_path(request.uri)),
                                          std::move(responder)));
        return;
    }
    for (const auto& [name, handler] : parts_.schemes) {
        if (name != scheme) {
            continue;
        }
        // Whatever the shell hosts is held to the page's policy, whichever scheme serves it.
        if (policy_.csp) {
            // The handler's answer gets the policy of the request path, worked out the same way as
            // for embedded answers.
            responder = with_page_policy(std::move(responder),
                                         [assets = context_.assets, policy = policy_,
                                          path = std::string(raw_uri_path(request.uri))] {
                                             return *answer_policy(assets.get(), policy, path);
                                         });
        }
        handler(std::move(request), std::move(context), std::move(responder));
        return;
    }
}

// Checks the event name first, then needs the running loop. Name and payload both go in as string
// literals and the page runs JSON.parse on the payload, so it arrives as data; the && guard skips
// pages where the bridge script never ran. The script is evaluated in every window in one
// main-thread task.
std::expected<void, std::string> GtkBackend::emit_event(std::string_view event,
                                                        std::string payload_json) {
    if (auto checked = check_event_name(event); !checked) {
        return checked;
    }
    if (!loop_running_) {
        return std::unexpected("the event loop is not running");
    }
    const std::string script =
        fmt::format("window.__ZUVO_EMIT__&&window.__ZUVO_EMIT__({},JSON.parse({}))",
                    js_string_literal(event), js_string_literal(payload_json));
    post_to_main([this, script] {
        for (const auto& [label, window] : windows_) {
            window->evaluate(script);
        }
    });
    return {};
}

std::optional<WindowRef> GtkBackend::get_main_window() {
    // Answers from labels_ under its lock rather than from windows_; "main" is the label looked
    // for.
    std::lock_guard lock(labels_mutex_);
    if (labels_.contains("main")) {
        return WindowRef{"main"};
    }
    return std::nullopt;
}

std::expected<void, std::string> GtkBackend::navigate_window(const WindowRef& window,
                                                             std::string url) {
    // Only queues the load: success means it was queued, and a window closed meanwhile is skipped
    // without an error.
    if (!loop_running_) {
        return std::unexpected("the event loop is not running");
    }
    post_to_main([this, label = window.label, url = std::move(url)] {
        if (const auto found = windows_.find(label); found != windows_.end()) {
            found->second->load(url);
        }
    });
    return {};
}

// The configured identifier names the subfolder, for example $HOME/.local/share/<identifier> when
// XDG_DATA_HOME is unset.
std::expected<std::filesystem::path, std::string> GtkBackend::app_data_dir() {
    auto base = user_data_dir();
    if (!base) {
        return base;
    }
    return *base / context_.configuration.identifier;
}

std::optional<EmbeddedAsset> GtkBackend::lookup_embedded_asset(std::string_view path) {
    // Empty when the context has no asset source.
    if (!context_.assets) {
        return std::nullopt;
    }
    return lookup_embedded(*context_.assets, policy_, path);
}

// Runs op on the main thread against the live window; found is captured by reference, so it is
// read only after run_on_main returns. An unknown label gives "window not found: <label>".
std::expected<void, std::string>
GtkBackend::with_window(const WindowRef& window, const std::function<void(WebviewWindow&)>& op) {
    bool found = false;
    run_on_main([&] {
        if (const auto it = windows_.find(window.label); it != windows_.end()) {
            found = true;
            op(*it->second);
        }
    });
    if (!found) {
        return std::unexpected("window not found: " + window.label);
    }
    return {};
}

std::expected<void, std::string> GtkBackend::show_window(const WindowRef& window) {
    return with_window(window, [](WebviewWindow& w) { w.show(); });
}

std::expected<void, std::string> GtkBackend::hide_window(const WindowRef& window) {
    return with_window(window, [](WebviewWindow& w) { w.hide(); });
}

std::expected<void, std::string> GtkBackend::unminimize_window(const WindowRef& window) {
    return with_window(window, [](WebviewWindow& w) { w.unminimize(); });
}

std::expected<void, std::string> GtkBackend::focus_window(const WindowRef& window) {
    return with_window(window, [](WebviewWindow& w) { w.focus(); });
}

std::expected<void, std::string> GtkBackend::center_window(const WindowRef& window) {
    return with_window(window, [](WebviewWindow& w) { w.center(); });
}

std::expected<PhysicalSize, std::string> GtkBackend::outer_size(const WindowRef& window) {
    return read_window(window, [](WebviewWindow& w) { return w.outer_size(); });
}

std::expected<PhysicalPosition, std::string> GtkBackend::outer_position(const WindowRef& window) {
    return read_window(window, [](WebviewWindow& w) { return w.outer_position(); });
}

std::expected<void, std::string> GtkBackend::set_outer_position(const WindowRef& window,
                                                                PhysicalPosition position) {
    return with_window(window, [&](WebviewWindow& w) { w.set_outer_position(position); });
}

// Always succeeds; an empty value means there is no display or no monitor.
std::expected<std::optional<Monitor>, std::string> GtkBackend::primary_monitor() {
    std::optional<Monitor> found;
    run_on_main([&] {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr) {
            return;
        }
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        // X servers without a primary output still have a first one that acts as it.
        if (monitor == nullptr) {
            monitor = gdk_display_get_monitor(display, 0);
        }
        if (monitor != nullptr) {
            found = monitor_record(monitor);
        }
    });
    return found;
}

std::expected<void, std::string> GtkBackend::set_window_icon(const WindowRef& window, Image icon) {
    return with_window(window, [&](WebviewWindow& w) { w.set_icon(icon); });
}

std::vector<WindowRef> GtkBackend::windows() {
    std::lock_guard lock(labels_mutex_);
    std::vector<WindowRef> all;
    for (const auto& label : labels_) {
        all.push_back(WindowRef{label});
    }
    return all;
}

std::expected<WindowState, std::string> GtkBackend::window_state(const WindowRef& window) {
    return read_window(window, [](WebviewWindow& w) { return w.state(); });
}

// Monitors in GDK's index order; empty when there is no default display.
std::expected<std::vector<Monitor>, std::string> GtkBackend::available_monitors() {
    std::vector<Monitor> all;
    run_on_main([&] {
        if (GdkDisplay* display = gdk_display_get_default()) {
            for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
                all.push_back(monitor_record(gdk_display_get_monitor(display, index)));
            }
        }
    });
    return all;
}

std::expected<std::optional<Monitor>, std::string>
GtkBackend::current_monitor(const WindowRef& window) {
    return read_window(window, [](WebviewWindow& w) -> std::optional<Monitor> {
        GdkWindow* gdk = w.gdk_window();
        if (gdk == nullptr) {
            return std::nullopt;
        }
        if (GdkMonitor* monitor =
                gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk)) {
            return monitor_record(monitor);
        }
        return std::nullopt;
    });
}

// Picks the first monitor whose rectangle holds the point, its left and top edges inside and its
// right and bottom edges outside: a 1920×1080 monitor at (0,0) holds (1919,1079) but not (1920,0).
// The differences are taken in 64 bits so large coordinates do not overflow.
std::expected<std::optional<Monitor>, std::string>
GtkBackend::monitor_from_point(PhysicalPosition point) {
    auto all = available_monitors();
    if (!all) {
        return std::unexpected(all.error());
    }
    for (const auto& monitor : *all) {
        const auto dx = std::int64_t{point.x} - monitor.position.x;
        const auto dy = std::int64_t{point.y} - monitor.position.y;
        if (dx >= 0 && dy >= 0 && dx < monitor.size.width && dy < monitor.size.height) {
            return monitor;
        }
    }
    return std::nullopt;
}

// The pointer position is multiplied by the integer scale factor of the monitor under it, at least
// 1, to give physical pixels: (100,50) on a scale-2 monitor becomes (200,100).
std::expected<PhysicalPosition, std::string> GtkBackend::cursor_position() {
    std::optional<PhysicalPosition> found;
    run_on_main([&] {
        GdkDisplay* display = gdk_display_get_default();
        const auto pointer = pointer_position(display);
        if (!pointer) {
            return;
        }
        GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, pointer->x, pointer->y);
        const int scale =
            monitor != nullptr ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
        found = PhysicalPosition{pointer->x * scale, pointer->y * scale};
    });
    if (!found) {
        return std::unexpected("the display has no pointer");
    }
    return *found;
}

// Like the other window operations, runs on the main thread through with_window and fails only
// when the label names no window.
std::expected<void, std::string> GtkBackend::start_dragging(const WindowRef& window) {
    return with_window(window, [](WebviewWindow& w) { w.start_dragging(); });
}

std::expected<void, std::string> GtkBackend::toggle_maximize(const WindowRef& window) {
    return with_window(window, [](WebviewWindow& w) { w.toggle_maximize(); });
}

} // namespace appshell

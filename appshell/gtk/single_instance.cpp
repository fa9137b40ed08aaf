/*
 * Keeps one running copy per session bus name. claim registers a Start method at the object path
 * derived from the name, then asks the bus for the name without queueing: the copy that gets it
 * keeps the registration as the first instance, while a later copy unregisters and calls Start on
 * the owner with its own command line and working directory. on_method_call, on the owner, answers
 * that call before handing the start to the handler with a fresh AppHandle. release gives the name
 * back at most once, and the destructor removes any registration still held.
 */
#include "appshell/gtk/single_instance.hpp"

#include "appshell/core/process_control.hpp"

#include <cstdio>

namespace appshell {

namespace {

constexpr const char* interface_name = "appshell.SingleInstance";
constexpr const char* interface_xml = R"(<node>
  <interface name="appshell.SingleInstance">
    <method name="Start">
      <arg type="as" name="arguments" direction="in"/>
      <arg type="s" name="working_directory" direction="in"/>
    </method>
  </interface>
</node>)";

// Caps each synchronous bus call at ten seconds, the Start call to a running copy included, so a
// stalled peer holds a later copy up for at most that long per call.
constexpr int bus_call_timeout_ms = 10'000;

// RequestName's flag and answers.
constexpr unsigned do_not_queue = 4;
constexpr unsigned primary_owner = 1;
constexpr unsigned already_owner = 4;

struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Falls back to a fixed text when a call failed without filling in a GError.
std::string text_of(const ErrorPtr& error) {
    return error ? error->message : "unknown error";
}

// "com.example.app" is served at "/com/example/app".
std::string object_path(const std::string& bus_name) {
    std::string path = "/";
    for (const char c : bus_name) {
        // Dots become slashes and hyphens underscores, since path elements allow neither:
        // "org.my-app.Main" is served at "/org/my_app/Main".
        path += c == '.' ? '/' : c == '-' ? '_' : c;
    }
    return path;
}

std::expected<GVariant*, std::string> call_bus(GDBusConnection* bus, const char* destination,
                                               const char* path, const char* interface,
                                               const char* method, GVariant* parameters,
                                               const GVariantType* reply_type) {
    GError* raw_error = nullptr;
    // Blocks until the reply or the timeout; a non-null reply belongs to the caller, and both
    // callers here unref it.
    GVariant* reply = g_dbus_connection_call_sync(bus, destination, path, interface, method,
                                                  parameters, reply_type, G_DBUS_CALL_FLAGS_NONE,
                                                  bus_call_timeout_ms, nullptr, &raw_error);
    // Wrapping the error at once frees it on every return path.
    ErrorPtr error(raw_error);
    if (reply == nullptr) {
        return std::unexpected(text_of(error));
    }
    return reply;
}

std::expected<unsigned, std::string> bus_name_request(GDBusConnection* bus, const char* method,
                                                      GVariant* parameters) {
    auto reply = call_bus(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE("(u)"));
    if (!reply) {
        return std::unexpected(reply.error());
    }
    unsigned answer = 0;
    // The call was given the reply type (u), so GDBus has already refused any reply of another
    // shape before this unpacking.
    g_variant_get(*reply, "(u)", &answer);
    g_variant_unref(*reply);
    return answer;
}

// Bus strings must be UTF-8; arguments and folders need not be.
std::string bus_text(const char* text) {
    // Invalid byte sequences are replaced, so the text sent is always valid UTF-8 but may differ
    // from the bytes it came from.
    gchar* valid = g_utf8_make_valid(text, -1);
    std::string owned(valid);
    g_free(valid);
    return owned;
}

// Hands this copy's start to the owner of the name.
std::expected<void, std::string> tell_first_instance(GDBusConnection* bus,
                                                     const std::string& bus_name) {
    std::vector<std::string> arguments;
    // If the command line cannot be read, the owner is told of a start with no arguments.
    if (auto line = read_process_command_line()) {
        arguments = std::move(line->arguments);
    }
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& argument : arguments) {
        g_variant_builder_add(&list, "s", bus_text(argument.c_str()).c_str());
    }
    gchar* directory = g_get_current_dir();
    // The builder is ended into this floating variant, which the bus call below takes over, so it
    // is never unreffed here.
    GVariant* parameters = g_variant_new("(ass)", &list, bus_text(directory).c_str());
    g_free(directory);
    auto reply = call_bus(bus, bus_name.c_str(), object_path(bus_name).c_str(), interface_name,
                          "Start", parameters, nullptr);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    g_variant_unref(*reply);
    return {};
}

} // namespace

SingleInstance::SingleInstance(GObjectPtr<GDBusConnection> bus, std::string bus_name,
                               std::function<AppHandle()> app, SecondInstanceHandler handler)
    : bus_(std::move(bus)), bus_name_(std::move(bus_name)), app_(std::move(app)),
      handler_(std::move(handler)) {}

SingleInstance::~SingleInstance() {
    if (registration_ != 0) {
        g_dbus_connection_unregister_object(bus_.get(), registration_);
    }
}

std::expected<std::pair<SingleInstance::Role, std::unique_ptr<SingleInstance>>, std::string>
SingleInstance::claim(const std::string& bus_name, std::function<AppHandle()> app,
                      SecondInstanceHandler handler) {
    // Only well-known names pass: a malformed string, or a unique name of the form ":1.42", is
    // refused before the bus is contacted.
    if (!g_dbus_is_name(bus_name.c_str()) || g_dbus_is_unique_name(bus_name.c_str())) {
        return std::unexpected("the identifier " + bus_name + " is not a bus name");
    }
    GError* raw_error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    ErrorPtr error(raw_error);
    if (!bus) {
        return std::unexpected("cannot reach the session bus: " + text_of(error));
    }
    // The object is in place before the name is ours, so a later copy that sees the
    // name taken always finds someone to talk to.
    std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node(
        g_dbus_node_info_new_for_xml(interface_xml, nullptr));
    // Only method calls are handled; the property get and set slots stay null.
    static const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};
    auto instance = std::make_unique<SingleInstance>(std::move(bus), bus_name, std::move(app),
                                                     std::move(handler));
    raw_error = nullptr;
    // The instance is the user data and no free function is given, so it must outlive the
    // registration; the destructor and the later-copy path both remove it.
    instance->registration_ = g_dbus_connection_register_object(
        instance->bus_.get(), object_path(bus_name).c_str(), node->interfaces[0], &vtable,
        instance.get(), nullptr, &raw_error);
    error.reset(raw_error);
    if (instance->registration_ == 0) {
        return std::unexpected("cannot offer the start call: " + text_of(error));
    }

    auto answer = bus_name_request(instance->bus_.get(), "RequestName",
                                   g_variant_new("(su)", bus_name.c_str(), do_not_queue));
    if (!answer) {
        return std::unexpected("cannot ask for the name " + bus_name + ": " + answer.error());
    }
    // A name this connection already holds also counts as first, so a repeated claim in the same
    // process takes the first role again.
    if (*answer == primary_owner || *answer == already_owner) {
        instance->owns_name_ = true;
        return std::pair{Role::first, std::move(instance)};
    }
    g_dbus_connection_unregister_object(instance->bus_.get(), instance->registration_);
    instance->registration_ = 0;
    // Failing to reach the owner is only a warning: this copy still reports the second role.
    if (auto told = tell_first_instance(instance->bus_.get(), bus_name); !told) {
        std::fprintf(stderr, "warning: the running copy did not answer: %s\n",
                     told.error().c_str());
    }
    return std::pair{Role::second, nullptr};
}

void SingleInstance::release() {
    // Clearing the flag before the call makes a repeated release do nothing, and a failed
    // ReleaseName is ignored.
    if (!owns_name_) {
        return;
    }
    owns_name_ = false;
    (void)bus_name_request(bus_.get(), "ReleaseName", g_variant_new("(s)", bus_name_.c_str()));
}

void SingleInstance::on_method_call(GDBusConnection*, const char*, const char*, const char*,
                                    const char* method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation, gpointer self) {
    // Any other method gets the bus's standard unknown-method error.
    if (g_strcmp0(method, "Start") != 0) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
        return;
    }
    gchar** raw_arguments = nullptr;
    const gchar* directory = nullptr;
    // ^as yields a new string vector, freed just below, while &s points into parameters, which is
    // why the directory is copied into a std::string.
    g_variant_get(parameters, "(^as&s)", &raw_arguments, &directory);
    std::vector<std::string> arguments;
    for (gchar** argument = raw_arguments; argument != nullptr && *argument != nullptr;
         ++argument) {
        arguments.emplace_back(*argument);
    }
    g_strfreev(raw_arguments);
    std::string working_directory = directory != nullptr ? directory : "";
    // Answer first: the other copy only waits to know it was heard.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    auto* instance = static_cast<SingleInstance*>(self);
    // With no handler the start is still acknowledged, then dropped; app_ is asked for a handle
    // only when a handler will use it.
    if (instance->handler_) {
        instance->handler_(instance->app_(), std::move(arguments), std::move(working_directory));
    }
}

} // namespace appshell

/*
 * Plays the tray's StatusNotifierWatcher on the session bus: a private GLib main context on its
 * own thread owns the watcher name, publishes the watcher object, records each item that registers
 * and watches its bus name to drop it when it leaves. Caller threads read those records under a
 * mutex, wait on a condition variable for the first one, and make blocking bus calls to an item's
 * properties, its dbusmenu (GetLayout, Event) and its Activate methods. `start` blocks until the
 * name is acquired or setup fails; destruction posts the teardown onto the loop thread and joins
 * it, so every bus object is made and released on that one thread.
 */
#include "tools/tray-host/test_tray_host.hpp"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <gio/gio.h>
#include <mutex>
#include <thread>

namespace zuvo::tools {

namespace {

using namespace std::chrono_literals;

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* menu_interface = "com.canonical.dbusmenu";
constexpr const char* default_item_path = "/StatusNotifierItem";
// Five seconds for each blocking call.
constexpr int call_timeout_ms = 5000;

// Only the first interface is registered; RegisterStatusNotifierHost is accepted and answered
// empty, with no effect.
constexpr const char* introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Takes ownership of `raw` and frees it; a null error gives "unknown error".
std::string error_text(GError* raw) {
    ErrorPtr error(raw);
    return error ? error->message : "unknown error";
}

// Turns one dbusmenu layout node, (id, properties, children), into a TrayMenuNode, recursing once
// per menu level; unknown keys and values of an unexpected type are skipped, so those fields keep
// their defaults.
TrayMenuNode read_menu_node(GVariant* node) {
    TrayMenuNode result;
    GVariant* properties = nullptr;
    GVariant* children = nullptr;
    // The `@` formats hand back new references, released by the two owners below.
    g_variant_get(node, "(i@a{sv}@av)", &result.id, &properties, &children);
    VariantPtr owned_properties(properties);
    VariantPtr owned_children(children);

    GVariantIter iter;
    g_variant_iter_init(&iter, properties);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // `&s` borrows the key from `properties`; the value is a new reference released each round.
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        VariantPtr owned_value(value);
        const std::string_view name(key);
        if (name == "label" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            result.label = g_variant_get_string(value, nullptr);
        } else if (name == "type" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            result.type = g_variant_get_string(value, nullptr);
        } else if (name == "enabled" && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
            result.enabled = g_variant_get_boolean(value);
        } else if (name == "visible" && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
            result.visible = g_variant_get_boolean(value);
        }
    }
    g_variant_iter_init(&iter, children);
    GVariant* child = nullptr;
    // `v` unwraps each child variant, so `child` is itself an (ia{sv}av) node.
    while (g_variant_iter_next(&iter, "v", &child)) {
        VariantPtr owned_child(child);
        result.children.push_back(read_menu_node(child));
    }
    return result;
}

} // namespace

// Resolves mnemonic markers: a lone underscore is dropped and a doubled one becomes one literal
// underscore; for example "_File__x" gives "File_x", and a trailing lone underscore vanishes.
std::string shown_label(std::string_view label) {
    std::string shown;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '_') {
            if (i + 1 < label.size() && label[i + 1] == '_') {
                shown += '_';
                ++i;
            }
            continue;
        }
        shown += label[i];
    }
    return shown;
}

// Everything shared by the loop thread and the callers; the context and its loop exist from
// construction, before the thread starts.
struct TestTrayHost::State {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    guint registration = 0;
    guint owner = 0;
    std::thread thread;
    // Set exactly once, either by a setup failure or by the first name callback.
    std::promise<std::string> started; // empty text: the name is ours

    // Guards `entries` and `registration_count`; `changed` is notified after each add and each
    // removal.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    struct Entry {
        TrayItemRef ref;
        guint watch = 0;
    };
    std::vector<Entry> entries;
    // Counts every registration call, repeats of a known item included.
    std::size_t registration_count = 0;

    ~State() {
        if (thread.joinable()) {
            // Tear down the bus objects on their own thread, then stop it.
            GSource* source = g_idle_source_new();
            g_source_set_callback(source, stop_on_loop, this, nullptr);
            g_source_attach(source, context);
            g_source_unref(source);
            thread.join();
        }
        // These are released only after the join, so no callback can still be using them.
        if (node != nullptr) {
            g_dbus_node_info_unref(node);
        }
        if (connection != nullptr) {
            g_object_unref(connection);
        }
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // Drops every name watch, releases the watcher name and the published object, then ends the
    // loop; returning G_SOURCE_REMOVE makes it run once.
    static gboolean stop_on_loop(gpointer data) {
        auto* state = static_cast<State*>(data);
        {
            std::lock_guard lock(state->mutex);
            for (const Entry& entry : state->entries) {
                g_bus_unwatch_name(entry.watch);
            }
            state->entries.clear();
        }
        if (state->owner != 0) {
            g_bus_unown_name(state->owner);
        }
        if (state->registration != 0) {
            g_dbus_connection_unregister_object(state->connection, state->registration);
        }
        g_main_loop_quit(state->loop);
        return G_SOURCE_REMOVE;
    }

    void run() {
        // Making the context this thread's default is what makes the bus name and watch callbacks
        // dispatch here.
        g_main_context_push_thread_default(context);
        setup();
        // The loop runs even when setup failed, so the destructor's stop path and its join still
        // finish.
        g_main_loop_run(loop);
        // Let pending callbacks of the unwatched names finish their cleanup.
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
    }

    // Each failure reports through `started` and returns, leaving the later handles at zero or
    // null, which `stop_on_loop` and the destructor check.
    void setup() {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (address == nullptr) {
            started.set_value("no session bus: " + error_text(error));
            return;
        }
        // A new connection of its own rather than the process-wide shared one; the message-bus
        // flag makes it register with the bus daemon.
        connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        if (connection == nullptr) {
            started.set_value("cannot connect to the session bus: " + error_text(error));
            return;
        }
        node = g_dbus_node_info_new_for_xml(introspection, nullptr);
        // No set-property handler, so every watcher property is read-only.
        static const GDBusInterfaceVTable vtable = {method_call, get_property, nullptr, {}};
        registration = g_dbus_connection_register_object(
            connection, watcher_path, node->interfaces[0], &vtable, this, nullptr, &error);
        if (registration == 0) {
            started.set_value("cannot publish the watcher: " + error_text(error));
            return;
        }
        // Without queueing, a name already held by another watcher makes `name_lost` fire and
        // `start` fail instead of waiting in line.
        owner = g_bus_own_name_on_connection(connection, watcher_name,
                                             G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, name_acquired,
                                             name_lost, this, nullptr);
    }

    // Touched only on the loop thread, so it needs no lock.
    bool start_reported = false;

    static void name_acquired(GDBusConnection*, const gchar*, gpointer data) {
        auto* state = static_cast<State*>(data);
        // A later repeat of either name callback is ignored here, since a second `set_value` on a
        // promise throws.
        if (!state->start_reported) {
            state->start_reported = true;
            state->started.set_value("");
        }
    }

    static void name_lost(GDBusConnection*, const gchar*, gpointer data) {
        auto* state = static_cast<State*>(data);
        if (!state->start_reported) {
            state->start_reported = true;
            state->started.set_value("the watcher's name is taken");
        }
    }

    // Runs on the loop thread when a watched bus name loses its owner; every entry with that name
    // goes, since one name may have registered several paths, each with its own watch, and a later
    // call for the same name finds nothing and emits nothing.
    static void item_vanished(GDBusConnection* connection, const gchar* name, gpointer data) {
        auto* state = static_cast<State*>(data);
        std::vector<std::string> gone;
        {
            std::lock_guard lock(state->mutex);
            std::erase_if(state->entries, [&](const Entry& entry) {
                if (entry.ref.bus_name != name) {
                    return false;
                }
                g_bus_unwatch_name(entry.watch);
                gone.push_back(entry.ref.bus_name + entry.ref.object_path);
                return true;
            });
        }
        // The signals go out after the lock is released.
        for (const std::string& service : gone) {
            g_dbus_connection_emit_signal(connection, nullptr, watcher_path, watcher_name,
                                          "StatusNotifierItemUnregistered",
                                          g_variant_new("(s)", service.c_str()), nullptr);
        }
        state->changed.notify_all();
    }

    // A repeated registration of the same name and path bumps the count and emits the signal
    // again, but adds no second entry or watch.
    void add_item(TrayItemRef ref) {
        const std::string service = ref.bus_name + ref.object_path;
        {
            std::lock_guard lock(mutex);
            ++registration_count;
            const bool known =
                std::ranges::any_of(entries, [&](const Entry& entry) { return entry.ref == ref; });
            if (!known) {
                // GLib reports a name that has no owner at watch time at once, so an item whose
                // name has already left is dropped right after being added.
                const guint watch = g_bus_watch_name_on_connection(
                    connection, ref.bus_name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                    item_vanished, this, nullptr);
                entries.push_back({std::move(ref), watch});
            }
        }
        g_dbus_connection_emit_signal(connection, nullptr, watcher_path, watcher_name,
                                      "StatusNotifierItemRegistered",
                                      g_variant_new("(s)", service.c_str()), nullptr);
        changed.notify_all();
    }

    // The reply is sent before the item is recorded and announced; every other method gets an
    // empty reply.
    static void method_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                            const gchar* method, GVariant* parameters,
                            GDBusMethodInvocation* invocation, gpointer data) {
        auto* state = static_cast<State*>(data);
        const std::string_view name(method);
        if (name == "RegisterStatusNotifierItem") {
            const gchar* service = nullptr;
            g_variant_get(parameters, "(&s)", &service);
            // Either a bus name (the object at the usual path) or a path on the sender.
            TrayItemRef ref = service[0] == '/' ? TrayItemRef{sender, service}
                                                : TrayItemRef{service, default_item_path};
            g_dbus_method_invocation_return_value(invocation, nullptr);
            state->add_item(std::move(ref));
            return;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Items are listed as bus name and path run together, e.g. ":1.42/StatusNotifierItem"; a host
    // always counts as registered and the protocol version is 0.
    static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* property, GError** error, gpointer data) {
        auto* state = static_cast<State*>(data);
        const std::string_view name(property);
        if (name == "RegisteredStatusNotifierItems") {
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
            std::lock_guard lock(state->mutex);
            for (const Entry& entry : state->entries) {
                const std::string service = entry.ref.bus_name + entry.ref.object_path;
                g_variant_builder_add(&builder, "s", service.c_str());
            }
            return g_variant_builder_end(&builder);
        }
        if (name == "IsStatusNotifierHostRegistered") {
            return g_variant_new_boolean(TRUE);
        }
        if (name == "ProtocolVersion") {
            return g_variant_new_int32(0);
        }
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
        return nullptr;
    }

    // One blocking call on the bus; the reply or the error's text.
    std::expected<VariantPtr, std::string> call(const std::string& bus_name,
                                                const std::string& path, const char* interface,
                                                const char* method, GVariant* parameters,
                                                const char* reply_type) const {
        GError* error = nullptr;
        // Runs on the caller's thread, blocking up to `call_timeout_ms`; the floating `parameters`
        // are consumed by the call, and a null `reply_type` accepts a reply of any type, while a
        // given one makes GLib fail the call on a mismatch.
        GVariant* reply = g_dbus_connection_call_sync(
            connection, bus_name.c_str(), path.c_str(), interface, method, parameters,
            reply_type != nullptr ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NONE,
            call_timeout_ms, nullptr, &error);
        if (reply == nullptr) {
            return std::unexpected(std::string(method) + " failed: " + error_text(error));
        }
        return VariantPtr(reply);
    }

    // Reads one property of the item interface through Properties.Get and unwraps the `v`.
    std::expected<VariantPtr, std::string> property(const TrayItemRef& item,
                                                    std::string_view name) const {
        auto reply = call(item.bus_name, item.object_path, "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", item_interface, std::string(name).c_str()), "(v)");
        if (!reply) {
            return std::unexpected(reply.error());
        }
        GVariant* value = nullptr;
        // `value` is a new reference, owned by the returned pointer.
        g_variant_get(reply->get(), "(v)", &value);
        return VariantPtr(value);
    }
};

TestTrayHost::TestTrayHost(std::unique_ptr<State> state) : state_(std::move(state)) {}

TestTrayHost::~TestTrayHost() = default;

// The thread is handed a raw pointer; the State outlives the thread because the destructor joins
// it, even when setup fails and the State is destroyed on the failure return.
std::expected<std::unique_ptr<TestTrayHost>, std::string> TestTrayHost::start() {
    auto state = std::make_unique<State>();
    auto started = state->started.get_future();
    state->thread = std::thread([raw = state.get()] { raw->run(); });
    // Blocks until setup fails or the name callback fires.
    const std::string failure = started.get();
    if (!failure.empty()) {
        return std::unexpected(failure);
    }
    return std::unique_ptr<TestTrayHost>(new TestTrayHost(std::move(state)));
}

// A copy taken under the lock, so later registrations do not change what the caller holds.
std::vector<TrayItemRef> TestTrayHost::items() const {
    std::lock_guard lock(state_->mutex);
    std::vector<TrayItemRef> refs;
    for (const auto& entry : state_->entries) {
        refs.push_back(entry.ref);
    }
    return refs;
}

std::optional<TrayItemRef> TestTrayHost::wait_for_item(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // The predicate is checked before any wait, so an item already present returns at once; a
    // timeout gives no value.
    if (!state_->changed.wait_for(lock, timeout, [&] { return !state_->entries.empty(); })) {
        return std::nullopt;
    }
    return state_->entries.front().ref;
}

std::size_t TestTrayHost::registrations() const {
    std::lock_guard lock(state_->mutex);
    return state_->registration_count;
}

// Accepts an object path as text too, which is how the `Menu` property is read for the menu calls.
std::expected<std::string, std::string> TestTrayHost::string_property(const TrayItemRef& item,
                                                                      std::string_view name) const {
    auto value = state_->property(item, name);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (g_variant_is_of_type(value->get(), G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value->get(), G_VARIANT_TYPE_OBJECT_PATH)) {
        return std::string(g_variant_get_string(value->get(), nullptr));
    }
    return std::unexpected(std::string(name) + " is not a text but " +
                           g_variant_get_type_string(value->get()));
}

std::expected<std::vector<TrayPixmap>, std::string>
TestTrayHost::icon_pixmap(const TrayItemRef& item) const {
    auto value = state_->property(item, "IconPixmap");
    if (!value) {
        return std::unexpected(value.error());
    }
    if (!g_variant_is_of_type(value->get(), G_VARIANT_TYPE("a(iiay)"))) {
        return std::unexpected("IconPixmap is not a(iiay)");
    }
    std::vector<TrayPixmap> pixmaps;
    GVariantIter iter;
    g_variant_iter_init(&iter, value->get());
    GVariant* entry = nullptr;
    // Each entry gives a width, a height and its bytes copied out; an empty array gives an empty
    // vector.
    while ((entry = g_variant_iter_next_value(&iter)) != nullptr) {
        VariantPtr owned(entry);
        TrayPixmap pixmap;
        GVariant* bytes = nullptr;
        g_variant_get(entry, "(ii@ay)", &pixmap.width, &pixmap.height, &bytes);
        VariantPtr owned_bytes(bytes);
        gsize size = 0;
        const auto* data = static_cast<const std::uint8_t*>(
            g_variant_get_fixed_array(bytes, &size, sizeof(std::uint8_t)));
        pixmap.argb.assign(data, data + size);
        pixmaps.push_back(std::move(pixmap));
    }
    return pixmaps;
}

std::expected<TrayToolTip, std::string> TestTrayHost::tooltip(const TrayItemRef& item) const {
    auto value = state_->property(item, "ToolTip");
    if (!value) {
        return std::unexpected(value.error());
    }
    if (!g_variant_is_of_type(value->get(), G_VARIANT_TYPE("(sa(iiay)ss)"))) {
        return std::unexpected("ToolTip is not (sa(iiay)ss)");
    }
    const gchar* icon = nullptr;
    const gchar* title = nullptr;
    const gchar* description = nullptr;
    // The null target skips the tooltip's pixmap array; the three strings are borrowed from
    // `value`.
    g_variant_get(value->get(), "(&sa(iiay)&s&s)", &icon, nullptr, &title, &description);
    return TrayToolTip{icon, title, description};
}

// Finds the menu object through the item's `Menu` path, then asks GetLayout for the whole tree
// from root 0 (depth -1) with all properties (an empty name list); the layout revision is read and
// dropped.
std::expected<TrayMenuNode, std::string> TestTrayHost::menu_layout(const TrayItemRef& item) const {
    auto path = string_property(item, "Menu");
    if (!path) {
        return std::unexpected(path.error());
    }
    // An empty, null-terminated string list for the `^as` argument.
    const gchar* no_names[] = {nullptr};
    auto reply = state_->call(item.bus_name, *path, menu_interface, "GetLayout",
                              g_variant_new("(ii^as)", 0, -1, no_names), "(u(ia{sv}av))");
    if (!reply) {
        return std::unexpected(reply.error());
    }
    guint32 revision = 0;
    GVariant* layout = nullptr;
    g_variant_get(reply->get(), "(u@(ia{sv}av))", &revision, &layout);
    VariantPtr owned(layout);
    return read_menu_node(layout);
}

std::expected<void, std::string> TestTrayHost::click(const TrayItemRef& item,
                                                     std::int32_t menu_id) const {
    auto path = string_property(item, "Menu");
    if (!path) {
        return std::unexpected(path.error());
    }
    // Milliseconds of the monotonic clock, cut to 32 bits.
    const auto timestamp = static_cast<guint32>(g_get_monotonic_time() / 1000);
    auto reply = state_->call(
        item.bus_name, *path, menu_interface, "Event",
        g_variant_new("(isvu)", menu_id, "clicked", g_variant_new_int32(0), timestamp), nullptr);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    return {};
}

std::expected<void, std::string> TestTrayHost::activate(const TrayItemRef& item) const {
    // Activation at screen coordinates (0, 0).
    auto reply = state_->call(item.bus_name, item.object_path, item_interface, "Activate",
                              g_variant_new("(ii)", 0, 0), nullptr);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    return {};
}

std::expected<void, std::string> TestTrayHost::secondary_activate(const TrayItemRef& item) const {
    auto reply = state_->call(item.bus_name, item.object_path, item_interface, "SecondaryActivate",
                              g_variant_new("(ii)", 0, 0), nullptr);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    return {};
}

// Polls `check` every 20 ms until it holds or the deadline passes; it runs at least once, so a
// zero timeout means a single check.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!check()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

} // namespace zuvo::tools

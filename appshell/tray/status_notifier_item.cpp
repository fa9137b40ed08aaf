/*
 * Publishes a tray icon on the session bus. An object at status_notifier_item_path answers
 * property reads and method calls from State, under a bus name unique to this process and item.
 * Registering with the watcher needs three things that arrive asynchronously and in any order: the
 * name acquired, the watcher present, and the menu answering. Each callback sets its flag and
 * calls register_with_watcher, which registers only once all three hold. Setters change the stored
 * properties and emit the matching change signal.
 */
#include "appshell/tray/status_notifier_item.hpp"

#include "appshell/gtk/gobject_ptr.hpp"
#include "appshell/tray/icon_pixmap.hpp"

#include <atomic>
#include <gio/gio.h>
#include <string_view>
#include <unistd.h>

namespace appshell {

namespace {

// Names used on the bus. These are the item's interface, the watcher's well-known name (also used
// as its interface), the watcher's object path, and the menu interface that the probe queries.
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* menu_interface = "com.canonical.dbusmenu";

// How often, and how long, to ask whether the menu is on the bus yet.
constexpr guint menu_probe_interval_ms = 20;
// With the 20 ms interval, 250 attempts wait about 5 seconds (20 × 250 = 5000 ms) plus the time of
// each call before the item registers without a menu.
constexpr int menu_probe_attempts = 250;

// Introspection data for the item interface. Only method_call and get_property back it, and each
// property read is answered by name in get_property.
constexpr const char* introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Deleters that let unique_ptr release GLib node info and errors.
struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Each item of the process gets a name of its own, as the protocol asks.
std::string next_bus_name() {
    // The counter is atomic so items made on different threads still get distinct numbers. The
    // first item of a process is named "org.kde.StatusNotifierItem-<pid>-1".
    static std::atomic<unsigned> counter{0};
    return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" +
           std::to_string(++counter);
}

// Builds the a(iiay) pixmap list: one ARGB32 entry for a non-empty image, and an empty list when
// width or height is zero. g_variant_new_fixed_array copies the bytes, so the local argb buffer
// may go out of scope.
GVariant* pixmap_variant(const Image& image) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    if (image.width > 0 && image.height > 0) {
        const std::vector<std::uint8_t> argb = argb32_from_rgba(image);
        g_variant_builder_add(
            &builder, "(ii@ay)", static_cast<gint32>(image.width),
            static_cast<gint32>(image.height),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
    }
    return g_variant_builder_end(&builder);
}

// An empty a(iiay), used for pixmaps the item never sets.
GVariant* empty_pixmap() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

} // namespace

// Shared with every bus callback through a raw pointer. The registration, ownership, watch and
// timer ids are 0 when they were never set up.
struct StatusNotifierItem::State {
    Properties properties;
    Handlers handlers;
    std::string bus_name = next_bus_name();
    GObjectPtr<GDBusConnection> connection;
    // Cancelled in the destructor, so pending bus calls finish with G_IO_ERROR_CANCELLED.
    GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
    std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node;
    guint registration = 0;
    guint owner = 0;
    guint watcher = 0;
    guint menu_probe_timer = 0;
    // Counts down on each failed menu probe; reaching 0 marks the menu ready anyway.
    int menu_probes_left = menu_probe_attempts;
    bool name_owned = false;
    bool watcher_present = false;
    bool menu_ready = false;

    // Cancels first, so a pending menu_answered sees the cancellation before touching State. It
    // then removes the retry timer, the watch, the name ownership and the object registration,
    // each only if it was set up.
    ~State() {
        g_cancellable_cancel(cancellable.get());
        if (menu_probe_timer != 0) {
            g_source_remove(menu_probe_timer);
        }
        if (watcher != 0) {
            g_bus_unwatch_name(watcher);
        }
        if (owner != 0) {
            g_bus_unown_name(owner);
        }
        if (registration != 0) {
            g_dbus_connection_unregister_object(connection.get(), registration);
        }
    }

    // A name, a watcher and the menu are needed; whichever comes last registers.
    void register_with_watcher() {
        if (!name_owned || !watcher_present || !menu_ready) {
            return;
        }
        // The reply goes to registered, which gets no State. name_lost and watcher_vanished clear
        // their flags, so a name acquired again or a returning watcher triggers a fresh
        // registration.
        g_dbus_connection_call(connection.get(), watcher_name, watcher_path, watcher_name,
                               "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name.c_str()),
                               nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(), registered,
                               nullptr);
    }

    // Emits an argument-free change signal from the item's path with a null destination, so it is
    // broadcast to every listener.
    void emit(const char* signal) {
        g_dbus_connection_emit_signal(connection.get(), nullptr, status_notifier_item_path,
                                      item_interface, signal, nullptr, nullptr);
    }

    static void registered(GObject* source, GAsyncResult* result, gpointer) {
        // A watcher that refuses the item leaves it unshown; the next watcher tries again.
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
        // Taking ownership frees any error. A refusal or failure is otherwise ignored.
        ErrorPtr owned(error);
    }

    // The menu publishes itself once its own bus lookup ends, which can be after
    // our name is owned. A host asks for the menu as soon as the item registers,
    // so ask the menu ourselves first; after the last attempt the item goes up
    // anyway, as an icon without a menu still beats no icon.
    void probe_menu() {
        // Calls Properties.Get on the menu path at this connection's own unique name. The reply,
        // or its failure, arrives in menu_answered with this State.
        g_dbus_connection_call(connection.get(),
                               g_dbus_connection_get_unique_name(connection.get()),
                               properties.menu_path.c_str(), "org.freedesktop.DBus.Properties",
                               "Get", g_variant_new("(ss)", menu_interface, "Version"), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(), menu_answered, this);
    }

    static void menu_answered(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        ErrorPtr owned(error);
        // Only the destructor cancels, so State may already be freed here and is not touched.
        if (owned && g_error_matches(owned.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            return; // the item is gone
        }
        auto* state = static_cast<State*>(data);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
        // Any reply means the menu answered. Otherwise one attempt is spent, and at zero
        // registration goes ahead anyway. For example, a menu that never answers ends the probing
        // on its 250th failed reply.
        if (reply != nullptr || --state->menu_probes_left <= 0) {
            state->menu_ready = true;
            state->register_with_watcher();
            return;
        }
        // The timer id is kept so the destructor can remove a pending retry.
        state->menu_probe_timer = g_timeout_add(menu_probe_interval_ms, probe_again, state);
    }

    static gboolean probe_again(gpointer data) {
        auto* state = static_cast<State*>(data);
        // Cleared before probing because returning G_SOURCE_REMOVE ends this source.
        state->menu_probe_timer = 0;
        state->probe_menu();
        return G_SOURCE_REMOVE;
    }

    static void name_acquired(GDBusConnection*, const gchar*, gpointer data) {
        auto* state = static_cast<State*>(data);
        state->name_owned = true;
        state->register_with_watcher();
    }

    // Losing the name only clears the flag; a later name_acquired registers again.
    static void name_lost(GDBusConnection*, const gchar*, gpointer data) {
        static_cast<State*>(data)->name_owned = false;
    }

    // The watch calls this again each time the watcher reappears, so the item registers anew with
    // each new watcher.
    static void watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto* state = static_cast<State*>(data);
        state->watcher_present = true;
        state->register_with_watcher();
    }

    static void watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
        static_cast<State*>(data)->watcher_present = false;
    }

    static void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                            gpointer data) {
        const auto* state = static_cast<const State*>(data);
        // Answer first: a handler may end the program.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        const std::string_view name(method);
        // Only Activate and SecondaryActivate reach handlers, and only when those are set.
        // ContextMenu and Scroll are answered and then ignored.
        if (name == "Activate" && state->handlers.activate) {
            state->handlers.activate();
        } else if (name == "SecondaryActivate" && state->handlers.secondary_activate) {
            state->handlers.secondary_activate();
        }
    }

    // Answers each declared property. Category, Status, WindowId, the icon names, ItemIsMenu and
    // the overlay and attention pixmaps are fixed. Id, Title, IconPixmap, ToolTip and Menu come
    // from properties. The tooltip text is the third field of the tuple, after an empty icon name
    // and an empty pixmap list.
    static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* property, GError** error, gpointer data) {
        const auto* state = static_cast<const State*>(data);
        const Properties& p = state->properties;
        const std::string_view name(property);
        if (name == "Category") {
            return g_variant_new_string("ApplicationStatus");
        }
        if (name == "Id") {
            return g_variant_new_string(p.id.c_str());
        }
        if (name == "Title") {
            return g_variant_new_string(p.title.c_str());
        }
        if (name == "Status") {
            return g_variant_new_string("Active");
        }
        if (name == "WindowId") {
            return g_variant_new_int32(0);
        }
        if (name == "IconPixmap") {
            return pixmap_variant(p.icon);
        }
        if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
            return empty_pixmap();
        }
        if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
            name == "AttentionMovieName") {
            return g_variant_new_string("");
        }
        if (name == "ToolTip") {
            return g_variant_new("(s@a(iiay)ss)", "", empty_pixmap(), p.tooltip.c_str(), "");
        }
        if (name == "ItemIsMenu") {
            return g_variant_new_boolean(FALSE);
        }
        if (name == "Menu") {
            return g_variant_new_object_path(p.menu_path.c_str());
        }
        // Any name not listed fails with UnknownProperty.
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
        return nullptr;
    }
};

namespace {

// Provides method calls and property reads only; a null set_property matches every property being
// read-only.
const GDBusInterfaceVTable item_vtable = {
    StatusNotifierItem::State::method_call, StatusNotifierItem::State::get_property, nullptr, {}};

} // namespace

StatusNotifierItem::StatusNotifierItem(std::unique_ptr<State> state) : state_(std::move(state)) {}

StatusNotifierItem::~StatusNotifierItem() = default;

std::expected<std::unique_ptr<StatusNotifierItem>, std::string>
StatusNotifierItem::create(Properties properties, Handlers handlers) {
    // Checked first because both the Menu property and the probe use this path as an object path.
    if (!g_variant_is_object_path(properties.menu_path.c_str())) {
        return std::unexpected("the menu path is not an object path");
    }
    auto state = std::make_unique<State>();
    state->properties = std::move(properties);
    state->handlers = std::move(handlers);

    GError* raw_error = nullptr;
    // Synchronous, so create blocks until the session bus connection is made.
    state->connection.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    if (!state->connection) {
        ErrorPtr error(raw_error);
        return std::unexpected(std::string("no session bus: ") +
                               (error ? error->message : "unknown error"));
    }
    // Parsed from the introspection constant, whose single interface is interfaces[0].
    state->node.reset(g_dbus_node_info_new_for_xml(introspection, nullptr));
    // Registered synchronously, so the object exists before ownership and the watch start
    // reporting.
    state->registration = g_dbus_connection_register_object(
        state->connection.get(), status_notifier_item_path, state->node->interfaces[0],
        &item_vtable, state.get(), nullptr, &raw_error);
    if (state->registration == 0) {
        ErrorPtr error(raw_error);
        return std::unexpected(std::string("cannot publish the tray icon: ") +
                               (error ? error->message : "unknown error"));
    }
    // Ownership and the watch report later through the State callbacks. Their flags, together with
    // the probe started next, decide when register_with_watcher goes ahead.
    state->owner = g_bus_own_name_on_connection(state->connection.get(), state->bus_name.c_str(),
                                                G_BUS_NAME_OWNER_FLAGS_NONE, State::name_acquired,
                                                State::name_lost, state.get(), nullptr);
    state->watcher = g_bus_watch_name_on_connection(
        state->connection.get(), watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        State::watcher_appeared, State::watcher_vanished, state.get(), nullptr);
    // Starts the first probe. The returned item owns State, whose address every callback holds.
    state->probe_menu();
    return std::unique_ptr<StatusNotifierItem>(new StatusNotifierItem(std::move(state)));
}

const std::string& StatusNotifierItem::bus_name() const {
    return state_->bus_name;
}

// Stores the new image, then emits NewIcon so hosts read IconPixmap again.
void StatusNotifierItem::set_icon(Image icon) {
    state_->properties.icon = std::move(icon);
    state_->emit("NewIcon");
}

// Stores the text, then emits NewToolTip so hosts read ToolTip again.
void StatusNotifierItem::set_tooltip(std::string tooltip) {
    state_->properties.tooltip = std::move(tooltip);
    state_->emit("NewToolTip");
}

} // namespace appshell

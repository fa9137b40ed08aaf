#include "appshell/plugins/notification/desktop_notifications.hpp"

#include <fmt/format.h>
#include <gio/gio.h>
#include <memory>

namespace appshell::notification {

namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* object_path = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";
// Long enough for the bus to start a service on demand.
constexpr int call_timeout_ms = 5000;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;
using Error = std::unique_ptr<GError, ErrorFree>;

std::string unavailable(std::string_view cause) {
    return fmt::format("Notifications are not available: {}", cause);
}

std::expected<Connection, std::string> session_bus() {
    GError* raw = nullptr;
    Connection bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    const Error error(raw);
    if (!bus) {
        return std::unexpected(unavailable(error ? error->message : "no session bus"));
    }
    return bus;
}

// The call's answer, or the bus's error (the caller owns both).
std::pair<Variant, Error> call(GDBusConnection* bus, const char* method, GVariant* parameters,
                               const char* answer_type) {
    GError* raw = nullptr;
    Variant answer(g_dbus_connection_call_sync(
        bus, service, object_path, interface, method, parameters, G_VARIANT_TYPE(answer_type),
        G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, &raw));
    return {std::move(answer), Error(raw)};
}

bool means_no_service(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

std::string error_text(GError* error) {
    if (error == nullptr) {
        return "no answer";
    }
    // GIO puts the remote error's name before the message; it says nothing to people.
    g_dbus_error_strip_remote_error(error);
    return error->message;
}

} // namespace

bool service_available() {
    const auto bus = session_bus();
    if (!bus) {
        return false;
    }
    const auto [answer, error] = call(bus->get(), "GetServerInformation", nullptr, "(ssss)");
    return answer != nullptr;
}

std::expected<std::uint32_t, std::string>
show_notification(std::string_view app_name, std::string_view title, std::string_view body) {
    const auto bus = session_bus();
    if (!bus) {
        return std::unexpected(bus.error());
    }
    const std::string app(app_name);
    const std::string summary(title);
    const std::string text(body);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Not replacing an earlier one (0), no icon, the server's default time-out (-1).
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", app.c_str(), 0u, "", summary.c_str(),
                                         text.c_str(), &actions, &hints, -1);
    const auto [answer, error] = call(bus->get(), "Notify", parameters, "(u)");
    if (!answer) {
        const auto cause = error_text(error.get());
        return std::unexpected(means_no_service(error.get())
                                   ? unavailable(cause)
                                   : fmt::format("Failed to show the notification: {}", cause));
    }
    guint32 id = 0;
    g_variant_get(answer.get(), "(u)", &id);
    return id;
}

} // namespace appshell::notification

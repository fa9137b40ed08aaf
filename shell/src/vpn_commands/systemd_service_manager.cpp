/*
 * Answers the two service-manager queries by asking systemd over the system D-Bus. Each query
 * first opens a UnitQuery, which connects to the system bus and calls LoadUnit on
 * "{service}.service" to get the unit's object path. It then refuses any unit whose LoadState is
 * not "loaded". The query reads one string property of that unit and maps the known values onto
 * the numeric start types and states the callers expect. GLib objects are held by unique_ptr
 * wrappers, so every return path releases them.
 */
#include "shell/src/vpn_commands/systemd_service_manager.hpp"

#include <fmt/format.h>
#include <gio/gio.h>
#include <memory>

namespace zuvo::shell {

namespace {

// The queries run on the main thread: a stuck bus must not hold it long.
constexpr int BUS_TIMEOUT_MS = 2000;
// Systemd has no error-control setting; units behave as "normal" (1).
constexpr std::uint32_t ERROR_CONTROL_NORMAL = 1;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Bus = std::unique_ptr<GDBusConnection, ObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Takes ownership of the GError, so it frees the error on every path. A null error gives a fixed
// text instead.
std::string error_text(GError* raw) {
    const ErrorPtr error(raw);
    return error ? std::string(error->message) : std::string("unknown D-Bus failure");
}

// One unit's properties, read straight from systemd.
class UnitQuery {
  public:
    static std::expected<UnitQuery, std::string> open(std::string_view service) {
        GError* error = nullptr;
        Bus bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error));
        if (!bus) {
            return std::unexpected(error_text(error));
        }
        const auto unit = fmt::format("{}.service", service);
        // LoadUnit also finds units that are installed but not loaded right now.
        Variant reply(g_dbus_connection_call_sync(
            bus.get(), "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
            "org.freedesktop.systemd1.Manager", "LoadUnit", g_variant_new("(s)", unit.c_str()),
            G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, BUS_TIMEOUT_MS, nullptr, &error));
        if (!reply) {
            return std::unexpected(error_text(error));
        }
        const gchar* path = nullptr;
        // The "&o" form borrows the path from the reply. UnitQuery copies it into a std::string
        // while `reply` is still alive.
        g_variant_get(reply.get(), "(&o)", &path);
        UnitQuery query(std::move(bus), path);
        const auto load_state = query.property("LoadState");
        if (!load_state) {
            return std::unexpected(load_state.error());
        }
        // An object path alone proves nothing. A LoadState such as "not-found" or "masked" becomes
        // an error naming both the unit and its state.
        if (*load_state != "loaded") {
            return std::unexpected(fmt::format("unit {} is {}", unit, *load_state));
        }
        return query;
    }

    std::expected<std::string, std::string> property(const char* name) const {
        GError* error = nullptr;
        Variant reply(g_dbus_connection_call_sync(
            bus_.get(), "org.freedesktop.systemd1", path_.c_str(),
            "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.systemd1.Unit", name), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, BUS_TIMEOUT_MS, nullptr, &error));
        if (!reply) {
            return std::unexpected(error_text(error));
        }
        GVariant* raw = nullptr;
        // The property arrives wrapped in a variant. `value` takes ownership of the inner variant
        // so it is released on every return.
        g_variant_get(reply.get(), "(v)", &raw);
        const Variant value(raw);
        // Only string properties are read, so a value of any other type is reported as an error
        // rather than misread.
        if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) {
            return std::unexpected(fmt::format("property {} is not a string", name));
        }
        return std::string(g_variant_get_string(value.get(), nullptr));
    }

  private:
    UnitQuery(Bus bus, std::string path) : bus_(std::move(bus)), path_(std::move(path)) {}

    Bus bus_;
    std::string path_;
};

} // namespace

std::expected<ServiceConfig, std::string>
SystemdServiceManager::query_config(std::string_view service) {
    const auto unit = UnitQuery::open(service);
    if (!unit) {
        return std::unexpected(unit.error());
    }
    const auto state = unit->property("UnitFileState");
    if (!state) {
        return std::unexpected(state.error());
    }
    // Maps onto the start-type numbering of the service-manager interface: "enabled" is automatic
    // (2), "static" and "indirect" are on demand (3), and "disabled" is 4. The error control is
    // always 1.
    if (*state == "enabled") {
        return ServiceConfig{2, ERROR_CONTROL_NORMAL};
    }
    if (*state == "static" || *state == "indirect") {
        return ServiceConfig{3, ERROR_CONTROL_NORMAL};
    }
    if (*state == "disabled") {
        return ServiceConfig{4, ERROR_CONTROL_NORMAL};
    }
    // Any other unit-file state is an error, which vpn_is_service_installed answers as false.
    // Examples are "masked" and "enabled-runtime".
    return std::unexpected(fmt::format("unit file state {}", *state));
}

std::expected<std::uint32_t, std::string>
SystemdServiceManager::query_state(std::string_view service) {
    const auto unit = UnitQuery::open(service);
    if (!unit) {
        return std::unexpected(unit.error());
    }
    const auto state = unit->property("ActiveState");
    if (!state) {
        return std::unexpected(state.error());
    }
    // A reloading unit still counts as running (4), and a failed unit counts as stopped (1).
    if (*state == "active" || *state == "reloading") {
        return 4u;
    }
    if (*state == "inactive" || *state == "failed") {
        return 1u;
    }
    if (*state == "activating") {
        return 2u;
    }
    if (*state == "deactivating") {
        return 3u;
    }
    // Other active states, such as "maintenance", have no counterpart and become errors.
    return std::unexpected(fmt::format("active state {}", *state));
}

} // namespace zuvo::shell

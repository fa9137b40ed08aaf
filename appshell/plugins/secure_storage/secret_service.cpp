#include "appshell/plugins/secure_storage/secret_service.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>
#include <memory>

namespace appshell::secure_storage {
namespace {

const SecretSchema& schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.zuvo.SecureStorage";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ItemListFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;
using Error = std::unique_ptr<GError, ErrorFree>;
using Value = std::unique_ptr<SecretValue, ValueUnref>;
using Service = std::unique_ptr<::SecretService, ObjectUnref>;
using ItemList = std::unique_ptr<GList, ItemListFree>;

constexpr const char* locked_cause = "the keyring is locked";

// The table borrows the strings: keep them alive while it is used.
Attributes attributes(const std::string& application_id, const std::string& key) {
    Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("application"),
                        const_cast<char*>(application_id.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>("key"), const_cast<char*>(key.c_str()));
    return table;
}

// Errors that come before any service could answer: the bus cannot be reached, or no
// service owns the name and none could be started for it.
bool no_service_answered(const GError* error) {
    if (error->domain == G_IO_ERROR) {
        return true;
    }
    if (error->domain != G_DBUS_ERROR) {
        return false;
    }
    switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
    case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
        return true;
    default:
        return false;
    }
}

ServiceFailure failure(const GError* error) {
    if (error == nullptr) {
        return {.absent = false, .cause = "the service refused without a reason"};
    }
    return {.absent = no_service_answered(error), .cause = error->message};
}

// The items of the key, unlocked where the service could unlock them; `flags` are
// further search flags.
std::expected<ItemList, ServiceFailure> find(const std::string& application_id,
                                             const std::string& key, int flags) {
    GError* raw_error = nullptr;
    Service service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw_error));
    if (!service) {
        Error error(raw_error);
        return std::unexpected(failure(error.get()));
    }
    auto attrs = attributes(application_id, key);
    // Unlocking may ask the user, as the desktop's keyring does for any program.
    ItemList items(secret_service_search_sync(
        service.get(), &schema(), attrs.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | flags), nullptr, &raw_error));
    Error error(raw_error);
    if (error) {
        return std::unexpected(failure(error.get()));
    }
    return items;
}

} // namespace

SecretService::SecretService(std::string application_id)
    : application_id_(std::move(application_id)) {}

// A search rather than the plain lookup: that one answers a locked item as no item.
std::expected<std::optional<std::string>, ServiceFailure>
SecretService::lookup(const std::string& key) const {
    auto items = find(application_id_, key, SECRET_SEARCH_LOAD_SECRETS);
    if (!items) {
        return std::unexpected(std::move(items.error()));
    }
    if (!*items) {
        return std::nullopt;
    }
    auto* item = static_cast<SecretItem*>(items->get()->data);
    // The search loads the secrets of unlocked items only.
    Value value(secret_item_get_secret(item));
    if (!value) {
        return std::unexpected(ServiceFailure{.absent = false, .cause = locked_cause});
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::string(bytes, length);
}

std::expected<void, ServiceFailure> SecretService::store(const std::string& key,
                                                         const std::string& value) const {
    auto attrs = attributes(application_id_, key);
    Value secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    const std::string label = fmt::format("{} {}", application_id_, key);
    GError* raw_error = nullptr;
    const gboolean stored =
        secret_password_storev_binary_sync(&schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                           label.c_str(), secret.get(), nullptr, &raw_error);
    Error error(raw_error);
    if (!stored || error) {
        return std::unexpected(failure(error.get()));
    }
    return {};
}

// By search as well: the plain clear passes over a locked item and says nothing. The
// service refuses to delete a locked one.
std::expected<void, ServiceFailure> SecretService::clear(const std::string& key) const {
    auto items = find(application_id_, key, SECRET_SEARCH_ALL);
    if (!items) {
        return std::unexpected(std::move(items.error()));
    }
    for (GList* entry = items->get(); entry != nullptr; entry = entry->next) {
        auto* item = static_cast<SecretItem*>(entry->data);
        GError* raw_error = nullptr;
        const gboolean deleted = secret_item_delete_sync(item, nullptr, &raw_error);
        Error error(raw_error);
        if (!deleted || error) {
            return std::unexpected(failure(error.get()));
        }
    }
    return {};
}

} // namespace appshell::secure_storage

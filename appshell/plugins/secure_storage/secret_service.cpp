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
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;
using Error = std::unique_ptr<GError, ErrorFree>;
using Value = std::unique_ptr<SecretValue, ValueUnref>;

// The table borrows the strings: keep them alive while it is used.
Attributes attributes(const std::string& application_id, const std::string& key) {
    Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("application"),
                        const_cast<char*>(application_id.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>("key"), const_cast<char*>(key.c_str()));
    return table;
}

std::string cause(const GError* error) {
    return error != nullptr ? std::string(error->message) : std::string("no answer");
}

} // namespace

SecretService::SecretService(std::string application_id)
    : application_id_(std::move(application_id)) {}

std::expected<std::optional<std::string>, std::string>
SecretService::lookup(const std::string& key) const {
    auto attrs = attributes(application_id_, key);
    GError* raw_error = nullptr;
    Value value(secret_password_lookupv_binary_sync(&schema(), attrs.get(), nullptr, &raw_error));
    Error error(raw_error);
    if (error) {
        return std::unexpected(cause(error.get()));
    }
    if (!value) {
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::string(bytes, length);
}

std::expected<void, std::string> SecretService::store(const std::string& key,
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
        return std::unexpected(cause(error.get()));
    }
    return {};
}

std::expected<void, std::string> SecretService::clear(const std::string& key) const {
    auto attrs = attributes(application_id_, key);
    GError* raw_error = nullptr;
    // False without an error only says that there was nothing to remove.
    secret_password_clearv_sync(&schema(), attrs.get(), nullptr, &raw_error);
    Error error(raw_error);
    if (error) {
        return std::unexpected(cause(error.get()));
    }
    return {};
}

} // namespace appshell::secure_storage

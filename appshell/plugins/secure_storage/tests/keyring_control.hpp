#pragma once

// What a test does to the keyring that a program never does.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

namespace secure_storage_test {

// Locks the default collection. Nothing unlocks it again without a person at a
// prompt, so a session that locks it stays locked.
inline void lock_default_collection() {
    GError* error = nullptr;
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_NE(service, nullptr) << error->message;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr);
    GList* objects = g_list_append(nullptr, collection);
    secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    ASSERT_EQ(error, nullptr) << error->message;
    ASSERT_TRUE(secret_collection_get_locked(collection));
    g_object_unref(collection);
    g_object_unref(service);
}

} // namespace secure_storage_test

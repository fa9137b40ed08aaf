// Against a real Secret Service: a keyring daemon on a private session bus (see
// with_keyring.sh). Values must reach the service and never the file.
#include "appshell/plugins/secure_storage/secret_service.hpp"
#include "plugin_fixture.hpp"

#include <fstream>
#include <libsecret/secret.h>

namespace secure_storage_test {
namespace {

// What the service holds for the key: its value, "none", or the service's error.
std::string held(const appshell::secure_storage::SecretService& service, const std::string& key) {
    auto found = service.lookup(key);
    if (!found) {
        return "error: " + found.error();
    }
    return found->value_or("none");
}

// Without an answering service every test here would pass on the file alone.
class ServiceAnswers : public ::testing::Environment {
  public:
    void SetUp() override {
        const appshell::secure_storage::SecretService service(application_id);
        auto stored = service.store("probe", "p");
        ASSERT_TRUE(stored) << "no Secret Service answers: " << stored.error();
        ASSERT_TRUE(service.clear("probe"));
    }
};
const auto* const service_answers = ::testing::AddGlobalTestEnvironment(new ServiceAnswers);

using Keyring = PluginFixture;

TEST_F(Keyring, ValuesGoToTheServiceAndNotToTheFile) {
    EXPECT_EQ(call("set", R"({"key":"user.token","value":"t0ken"})"), "resolved:null");
    EXPECT_FALSE(std::filesystem::exists(credential_file()));

    const appshell::secure_storage::SecretService service(application_id);
    EXPECT_EQ(held(service, "user.token"), "t0ken");
    // The application identifier is part of what finds an item.
    const appshell::secure_storage::SecretService other("com.example.other");
    EXPECT_EQ(held(other, "user.token"), "none");

    EXPECT_EQ(call("delete", R"({"key":"user.token"})"), "resolved:null");
    EXPECT_EQ(held(service, "user.token"), "none");
}

TEST_F(Keyring, ValueLeftInTheFileWhileNoServiceAnsweredMovesIntoTheService) {
    { std::ofstream(credential_file()) << R"({"user.token":"newer","other":"kept"})"; }
    const appshell::secure_storage::SecretService service(application_id);
    ASSERT_TRUE(service.store("user.token", "older"));

    // The file's copy is the newer one: it wins and leaves the file.
    EXPECT_EQ(call("get", R"({"key":"user.token"})"), "resolved:\"newer\"");
    EXPECT_EQ(held(service, "user.token"), "newer");
    std::ifstream in(credential_file());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"other":"kept"})");

    EXPECT_EQ(call("set", R"({"key":"other","value":"moved"})"), "resolved:null");
    EXPECT_FALSE(std::filesystem::exists(credential_file()));
    EXPECT_EQ(call("get", R"({"key":"other"})"), "resolved:\"moved\"");
    EXPECT_EQ(call("delete", R"({"key":"user.token"})"), "resolved:null");
    EXPECT_EQ(call("delete", R"({"key":"other"})"), "resolved:null");
}

TEST_F(Keyring, DeleteRemovesTheFilesCopyToo) {
    { std::ofstream(credential_file()) << R"({"k":"in the file"})"; }
    EXPECT_EQ(call("delete", R"({"key":"k"})"), "resolved:null");
    EXPECT_EQ(call("get", R"({"key":"k"})"), "resolved:null");
    EXPECT_FALSE(std::filesystem::exists(credential_file()));
}

// Run in a session of its own: nothing unlocks the collection again without a
// person at a prompt.
TEST_F(Keyring, LockedCollectionFallsBackToTheFile) {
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

    EXPECT_EQ(call("set", R"({"key":"user.token","value":"t0ken"})"), "resolved:null");
    EXPECT_TRUE(std::filesystem::exists(credential_file()));
    EXPECT_EQ(call("get", R"({"key":"user.token"})"), "resolved:\"t0ken\"");
    EXPECT_EQ(call("delete", R"({"key":"user.token"})"), "resolved:null");
    EXPECT_FALSE(std::filesystem::exists(credential_file()));
}

} // namespace
} // namespace secure_storage_test

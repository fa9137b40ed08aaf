// Against a real Secret Service: a keyring daemon on a private session bus (see
// tools/test-bus, --keyring). Values must reach the service and never the file.
#include "appshell/plugins/secure_storage/secret_service.hpp"
#include "plugin_fixture.hpp"

#include <fstream>
#include <sys/stat.h>

namespace secure_storage_test {
namespace {

// What the service holds for the key: its value, "none", or the service's error.
std::string held(const appshell::secure_storage::SecretService& service, const std::string& key) {
    auto found = service.lookup(key);
    if (!found) {
        return "error: " + found.error().cause;
    }
    return found->value_or("none");
}

// Without an answering service every test here would pass on the file alone.
class ServiceAnswers : public ::testing::Environment {
  public:
    void SetUp() override {
        const appshell::secure_storage::SecretService service(application_id);
        auto stored = service.store("probe", "p");
        ASSERT_TRUE(stored) << "no Secret Service answers: " << stored.error().cause;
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

// Key by key: a value the keyring keeps stays; one only the file holds moves in.
TEST_F(Keyring, OnlyValuesTheKeyringLacksMoveInFromTheFile) {
    { std::ofstream(credential_file()) << R"({"user.token":"planted","other":"moved"})"; }
    ::chmod(credential_file().c_str(), 0600);
    const appshell::secure_storage::SecretService service(application_id);
    ASSERT_TRUE(service.store("user.token", "kept"));

    EXPECT_EQ(call("get", R"({"key":"user.token"})"), "resolved:\"kept\"");
    EXPECT_EQ(held(service, "user.token"), "kept");
    EXPECT_EQ(call("get", R"({"key":"other"})"), "resolved:\"moved\"");
    EXPECT_EQ(held(service, "other"), "moved");
    std::ifstream in(credential_file());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"user.token":"planted"})");

    // A change in the keyring takes the file's copy of the key with it.
    EXPECT_EQ(call("set", R"({"key":"user.token","value":"changed"})"), "resolved:null");
    EXPECT_FALSE(std::filesystem::exists(credential_file()));
    EXPECT_EQ(call("delete", R"({"key":"user.token"})"), "resolved:null");
    EXPECT_EQ(call("delete", R"({"key":"other"})"), "resolved:null");
}

// Or the next get would carry the deleted value back into the keyring.
TEST_F(Keyring, DeleteRemovesTheFilesCopyToo) {
    { std::ofstream(credential_file()) << R"({"k":"in the file"})"; }
    ::chmod(credential_file().c_str(), 0600);
    EXPECT_EQ(call("delete", R"({"key":"k"})"), "resolved:null");
    EXPECT_EQ(call("get", R"({"key":"k"})"), "resolved:null");
    EXPECT_FALSE(std::filesystem::exists(credential_file()));
}

// What lies at the fallback file's place, as a text to compare before and after.
std::string describe_path(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    const auto status = fs::symlink_status(path);
    if (fs::is_symlink(status)) {
        return "link to " + fs::read_symlink(path).string();
    }
    if (fs::is_fifo(status)) {
        return "fifo";
    }
    if (fs::is_directory(status)) {
        return "folder";
    }
    std::ifstream in(path);
    return "file " + std::string(std::istreambuf_iterator<char>(in), {});
}

struct Obstacle {
    const char* name;
    void (*place)(const std::filesystem::path& file);
    friend void PrintTo(const Obstacle& c, std::ostream* out) { *out << c.name; }
};

void write_text(const std::filesystem::path& file, const char* text) {
    std::ofstream(file) << text;
}

class WhateverLiesAtTheFilesPlace : public PluginFixture,
                                    public ::testing::WithParamInterface<Obstacle> {};

// The file is only the fallback: while the service answers, nothing at its place
// may fail a call, and nothing there is changed.
TEST_P(WhateverLiesAtTheFilesPlace, CallsSucceedThroughTheService) {
    GetParam().place(credential_file());
    const auto before = describe_path(credential_file());

    EXPECT_EQ(call("set", R"({"key":"k","value":"v"})"), "resolved:null");
    EXPECT_EQ(call("get", R"({"key":"k"})"), "resolved:\"v\"");
    EXPECT_EQ(call("delete", R"({"key":"k"})"), "resolved:null");
    EXPECT_EQ(call("get", R"({"key":"k"})"), "resolved:null");

    EXPECT_EQ(describe_path(credential_file()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Keyring, WhateverLiesAtTheFilesPlace,
    ::testing::Values(
        Obstacle{"Damaged", [](const auto& file) { write_text(file, "{not json"); }},
        Obstacle{"NotAnObject", [](const auto& file) { write_text(file, R"(["k","v"])"); }},
        Obstacle{"NonTextValue", [](const auto& file) { write_text(file, R"({"k":1})"); }},
        Obstacle{"LinkToAPlantedFile",
                 [](const auto& file) {
                     write_text(file.parent_path() / "planted.json", R"({"k":"planted"})");
                     std::filesystem::create_symlink("planted.json", file);
                 }},
        Obstacle{"DanglingLink",
                 [](const auto& file) { std::filesystem::create_symlink("nowhere", file); }},
        Obstacle{"Fifo", [](const auto& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        Obstacle{"Folder", [](const auto& file) { std::filesystem::create_directory(file); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace secure_storage_test

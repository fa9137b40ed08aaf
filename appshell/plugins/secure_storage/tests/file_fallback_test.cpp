// Without a session bus no Secret Service answers: the values live in the user's own
// file. Run with DBUS_SESSION_BUS_ADDRESS pointing at nothing.
#include "plugin_fixture.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace secure_storage_test {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

using FileFallback = PluginFixture;

TEST_F(FileFallback, FileIsTheUsersOwnEvenUnderAPermissiveUmask) {
    const mode_t previous = ::umask(0);
    EXPECT_EQ(call("set", R"({"key":"user.token","value":"t0ken"})"), "resolved:null");
    ::umask(previous);

    struct stat info {};
    ASSERT_EQ(::stat(credential_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(read_file(credential_file()), R"({"user.token":"t0ken"})");
}

TEST_F(FileFallback, FoldersMadeForTheFileAreTheUsersOwnEvenUnderAPermissiveUmask) {
    const auto folder = data_dir_ / "made" / "for-the-file";
    auto plugin = appshell::make_secure_storage_plugin(
        {.application_id = application_id, .data_dir = folder});
    plugin->setup(app_.handle);
    std::swap(plugin_, plugin);

    const mode_t previous = ::umask(0);
    const auto answer = call("set", R"({"key":"user.token","value":"t0ken"})");
    ::umask(previous);

    EXPECT_EQ(answer, "resolved:null");
    for (const auto& made : {folder.parent_path(), folder}) {
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
    }
    EXPECT_EQ(read_file(folder / "credentials.json"), R"({"user.token":"t0ken"})");
}

TEST_F(FileFallback, ChangesReplaceTheFileAndLeaveNoTemporaryBehind) {
    EXPECT_EQ(call("set", R"({"key":"b","value":"2"})"), "resolved:null");
    EXPECT_EQ(call("set", R"({"key":"a","value":"1"})"), "resolved:null");
    EXPECT_EQ(call("set", R"({"key":"b","value":"3"})"), "resolved:null");
    EXPECT_EQ(read_file(credential_file()), R"({"a":"1","b":"3"})");
    EXPECT_EQ(call("delete", R"({"key":"missing"})"), "resolved:null");
    EXPECT_EQ(call("delete", R"({"key":"b"})"), "resolved:null");
    EXPECT_EQ(read_file(credential_file()), R"({"a":"1"})");

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir_)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"credentials.json"});
}

TEST_F(FileFallback, LastKeyGoneRemovesTheFile) {
    EXPECT_EQ(call("set", R"({"key":"only","value":"x"})"), "resolved:null");
    EXPECT_EQ(call("delete", R"({"key":"only"})"), "resolved:null");
    EXPECT_FALSE(std::filesystem::exists(credential_file()));
}

TEST_F(FileFallback, MissingDataFolderIsCreated) {
    std::filesystem::remove_all(data_dir_);
    EXPECT_EQ(call("get", R"({"key":"k"})"), "resolved:null");
    EXPECT_EQ(call("set", R"({"key":"k","value":"v"})"), "resolved:null");
    EXPECT_EQ(call("get", R"({"key":"k"})"), "resolved:\"v\"");
}

TEST_F(FileFallback, ValuesWrittenByAnEarlierRunAreRead) {
    write_file(credential_file(), R"( {"user.token":"earlier","vpn.presharedKey":"psk"} )");
    EXPECT_EQ(call("get", R"({"key":"user.token"})"), "resolved:\"earlier\"");
    EXPECT_EQ(call("get", R"({"key":"vpn.presharedKey"})"), "resolved:\"psk\"");
}

// What was moved aside from the file's place, by name.
std::vector<std::filesystem::path> set_aside(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("credentials.json.")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

struct Damaged {
    const char* name;
    std::string content;
    friend void PrintTo(const Damaged& c, std::ostream* out) { *out << c.name; }
};

class DamagedFile : public PluginFixture, public ::testing::WithParamInterface<Damaged> {};

// Kept under a name that says so, with one warning; storage goes on with a new file.
TEST_P(DamagedFile, IsMovedAsideAndStorageGoesOn) {
    write_file(credential_file(), GetParam().content);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(call("get", R"({"key":"k"})"), "resolved:null");
    EXPECT_EQ(call("set", R"({"key":"k","value":"v"})"), "resolved:null");
    EXPECT_EQ(call("get", R"({"key":"k"})"), "resolved:\"v\"");
    const std::string warnings = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(read_file(credential_file()), R"({"k":"v"})");
    const auto aside = set_aside(data_dir_);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(aside[0].filename().string().starts_with("credentials.json.damaged-")) << aside[0];
    EXPECT_EQ(read_file(aside[0]), GetParam().content);
    EXPECT_EQ(warnings, "warning: Credential file is damaged: moved to " + aside[0].string() +
                            "; a new credential file takes its place\n");
}

INSTANTIATE_TEST_SUITE_P(Contents, DamagedFile,
                         ::testing::Values(Damaged{"Truncated", R"({"k":"secret-part)"},
                                           Damaged{"NotAnObject", R"(["k","v"])"},
                                           Damaged{"NonTextValue", R"({"k":1})"},
                                           Damaged{"Empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileFallback, AFileDamagedTwiceKeepsBothCopies) {
    write_file(credential_file(), "first damage");
    EXPECT_EQ(call("get", R"({"key":"k"})"), "resolved:null");
    write_file(credential_file(), "second damage");
    EXPECT_EQ(call("get", R"({"key":"k"})"), "resolved:null");

    auto aside = set_aside(data_dir_);
    ASSERT_EQ(aside.size(), 2u);
    std::vector<std::string> contents{read_file(aside[0]), read_file(aside[1])};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first damage", "second damage"}));
}

TEST_F(FileFallback, DamageTextsDoNotQuoteTheFile) {
    write_file(credential_file(), R"({"k":"s3cr3t)");
    ::testing::internal::CaptureStderr();
    const std::string answer = call("get", R"({"key":"k"})");
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer.find("s3cr3t"), std::string::npos) << answer;
    EXPECT_EQ(warnings.find("s3cr3t"), std::string::npos) << warnings;
}

TEST_F(FileFallback, SymbolicLinkInPlaceOfTheFileIsNotFollowed) {
    const auto target = data_dir_ / "elsewhere.json";
    write_file(target, R"({"k":"planted"})");
    std::filesystem::create_symlink(target, credential_file());
    EXPECT_EQ(call("get", R"({"key":"k"})"), "resolved:null");
    EXPECT_EQ(call("set", R"({"key":"k","value":"v"})"), "resolved:null");
    EXPECT_EQ(read_file(target), R"({"k":"planted"})");
    const auto aside = set_aside(data_dir_);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_symlink(aside[0])) << aside[0];
    EXPECT_FALSE(std::filesystem::is_symlink(credential_file()));
}

TEST_F(FileFallback, FifoInPlaceOfTheFileIsMovedAsideWithoutWaitingForAWriter) {
    ASSERT_EQ(::mkfifo(credential_file().c_str(), 0600), 0);
    EXPECT_EQ(call("get", R"({"key":"k"})"), "resolved:null");
    // The calls behind it are not held up either.
    EXPECT_EQ(call("set", R"({"key":"k","value":"v"})"), "resolved:null");
    const auto aside = set_aside(data_dir_);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_fifo(aside[0]));
    EXPECT_EQ(read_file(credential_file()), R"({"k":"v"})");
}

TEST_F(FileFallback, WithoutAFolderTheApplicationsDataFolderHoldsTheFile) {
    auto app = appshell::testing::make_recording_handle(data_dir_ / "app-data");
    auto plugin = appshell::make_secure_storage_plugin({.application_id = application_id});
    plugin->setup(app.handle);
    auto promise = std::make_shared<std::promise<appshell::InvokeAnswer>>();
    auto answered = promise->get_future();
    plugin->invoke("set",
                   {"plugin:secure-storage|set", appshell::JsonArgs{R"({"key":"k","value":"v"})"},
                    "main", appshell::Responder([promise](appshell::InvokeAnswer a) {
                        promise->set_value(std::move(a));
                    })},
                   app.handle);
    EXPECT_EQ(describe(answered.get()), "resolved:null");
    EXPECT_EQ(read_file(data_dir_ / "app-data" / "credentials.json"), R"({"k":"v"})");
}

} // namespace
} // namespace secure_storage_test

// Every state of the fallback file's place met with every state of the Secret
// Service, against real counterparts: an unlocked keyring and a locked one on a
// private session bus (tools/test-bus, --keyring), and a private bus on which no
// Secret Service answers (tools/test-bus). Each suite runs in its own session; each
// row prints itself as a line of the table: what `get` answers, what the keyring and
// the file's place hold then, what `set` answers and where its value went, what lies
// set aside at the end, and how many warnings the two calls logged.
#include "appshell/plugins/secure_storage/credential_file.hpp"
#include "appshell/plugins/secure_storage/secret_service.hpp"
#include "keyring_control.hpp"
#include "plugin_fixture.hpp"

#include <cctype>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <sys/stat.h>
#include <utility>

namespace secure_storage_test {
namespace {

namespace fs = std::filesystem;
using appshell::secure_storage::SecretService;

enum class Keyring { with_value, without, locked, absent };

std::string_view keyring_name(Keyring keyring) {
    switch (keyring) {
    case Keyring::with_value:
        return "answers with a value";
    case Keyring::without:
        return "answers without";
    case Keyring::locked:
        return "locked";
    case Keyring::absent:
        return "absent";
    }
    return "";
}

void write_file(const fs::path& file, const std::string& text, mode_t mode) {
    std::ofstream(file) << text;
    ::chmod(file.c_str(), mode);
}

const std::string ours_text = R"({"k":"from the file"})";
const std::string damaged_text = R"({"k":"from the fi)";
// A made-up uid: another user's file.
constexpr uid_t other_user = 4242;

struct FileState {
    const char* name;
    void (*place)(const fs::path& file);
    // What it puts at the file's place, as `describe` reads it.
    const char* placed;
    bool is(const FileState& other) const { return std::string_view(name) == other.name; }
};

const FileState absent{"absent", [](const fs::path&) {}, "none"};
const FileState ours{"ours", [](const fs::path& f) { write_file(f, ours_text, 0600); },
                     R"(file 600 {"k":"from the file"})"};
const FileState foreign{"foreign-owned",
                        [](const fs::path& f) {
                            write_file(f, ours_text, 0600);
                            ASSERT_EQ(::chown(f.c_str(), other_user, other_user), 0);
                        },
                        R"(file 600 of another user {"k":"from the file"})"};
const FileState group_writable{"group-writable",
                               [](const fs::path& f) { write_file(f, ours_text, 0660); },
                               R"(file 660 {"k":"from the file"})"};
const FileState world_writable{"world-writable",
                               [](const fs::path& f) { write_file(f, ours_text, 0606); },
                               R"(file 606 {"k":"from the file"})"};
const FileState damaged{"damaged", [](const fs::path& f) { write_file(f, damaged_text, 0600); },
                        R"(file 600 {"k":"from the fi)"};
const FileState fifo{"FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
                     "fifo"};
const FileState link{"link",
                     [](const fs::path& f) {
                         write_file(f.parent_path() / "planted.json", R"({"k":"planted"})", 0600);
                         fs::create_symlink("planted.json", f);
                     },
                     "link to planted.json"};

// What lies at a path: "none", "fifo", "link to NAME", or "file MODE[ of another user]
// CONTENT".
std::string describe(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return "none";
    }
    if (S_ISFIFO(info.st_mode)) {
        return "fifo";
    }
    if (S_ISLNK(info.st_mode)) {
        return "link to " + fs::read_symlink(path).string();
    }
    std::ifstream in(path);
    return fmt::format("file {:o}{} {}", info.st_mode & 0777,
                       info.st_uid == ::geteuid() ? "" : " of another user",
                       std::string(std::istreambuf_iterator<char>(in), {}));
}

// The warnings among what the storage wrote to the standard error stream.
int count_warnings(const std::string& logged) {
    int count = 0;
    for (std::size_t line = 0; line < logged.size();) {
        count += logged.compare(line, 9, "warning: ") == 0 ? 1 : 0;
        const auto end = logged.find('\n', line);
        line = end == std::string::npos ? logged.size() : end + 1;
    }
    return count;
}

struct Row {
    FileState file;
    Keyring keyring;
    // What `get` answers, then the keyring's item and the file's place after it.
    std::string get;
    std::string keyring_after_get;
    std::string place_after_get;
    // What `set` of "new" answers, then the keyring's item and the file's place.
    std::string set;
    std::string keyring_after_set;
    std::string place_after_set;
    // What was moved aside: "" or the word of its name, ": " and what it is.
    std::string aside = "";
    // Whatever is left in place or set aside is told once, not at every call.
    int warnings = 0;
    friend void PrintTo(const Row& row, std::ostream* out) {
        *out << row.file.name << " / " << keyring_name(row.keyring);
    }
};

class Table : public PluginFixture, public ::testing::WithParamInterface<Row> {
  protected:
    // The keyring's item for the key: its value, "none" or "locked".
    std::string held() const {
        auto found = SecretService(application_id).lookup("k");
        if (!found) {
            return found.error().absent ? "no service" : "locked";
        }
        return found->value_or("none");
    }

    // What was moved aside from the file's place, by the word in its name.
    std::string aside() const {
        const std::string prefix =
            std::string(appshell::secure_storage::CredentialFile::file_name) + ".";
        std::string found;
        for (const auto& entry : fs::directory_iterator(data_dir_)) {
            const auto name = entry.path().filename().string();
            if (!name.starts_with(prefix)) {
                continue;
            }
            const auto word = name.substr(prefix.size(), name.rfind('-') - prefix.size());
            found += (found.empty() ? "" : "; ") + word + ": " + describe(entry.path());
        }
        return found;
    }

    void run_row() {
        const auto& row = GetParam();
        if (row.file.is(foreign) && ::geteuid() != 0) {
            GTEST_SKIP() << "only root can give a file to another user";
        }
        row.file.place(credential_file());
        ASSERT_FALSE(HasFatalFailure());

        ::testing::internal::CaptureStderr();
        const auto got = call("get", R"({"key":"k"})");
        const auto keyring_after_get = held();
        const auto place_after_get = describe(credential_file());
        const auto set = call("set", R"({"key":"k","value":"new"})");
        const auto keyring_after_set = held();
        const auto place_after_set = describe(credential_file());
        const auto logged = ::testing::internal::GetCapturedStderr();
        const auto left_aside = aside();
        const int warnings = count_warnings(logged);
        std::printf("| %s | %s | %s | %s; file: %s | %s | %s; file: %s | %s | %d |\n",
                    row.file.name, keyring_name(row.keyring).data(), got.c_str(),
                    keyring_after_get.c_str(), place_after_get.c_str(), set.c_str(),
                    keyring_after_set.c_str(), place_after_set.c_str(),
                    left_aside.empty() ? "nothing" : left_aside.c_str(), warnings);

        EXPECT_EQ(got, row.get);
        EXPECT_EQ(keyring_after_get, row.keyring_after_get);
        EXPECT_EQ(place_after_get, row.place_after_get);
        EXPECT_EQ(set, row.set);
        EXPECT_EQ(keyring_after_set, row.keyring_after_set);
        EXPECT_EQ(place_after_set, row.place_after_set);
        EXPECT_EQ(left_aside, row.aside);
        EXPECT_EQ(warnings, row.warnings) << logged;
        if (row.file.is(link)) {
            EXPECT_EQ(describe(data_dir_ / "planted.json"), R"(file 600 {"k":"planted"})")
                << "the link's target is never touched";
        }
    }
};

std::string row_name(const ::testing::TestParamInfo<Row>& info) {
    std::string name = info.param.file.name;
    for (auto& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name + (info.param.keyring == Keyring::with_value ? "_KeyringWithValue"
                   : info.param.keyring == Keyring::without  ? "_KeyringWithout"
                                                             : "");
}

const std::string new_file = R"(file 600 {"k":"new"})";
const std::string from_keyring = R"(resolved:"from the keyring")";
const std::string from_file = R"(resolved:"from the file")";
const std::string locked_get = "rejected:Failed to read credential: the keyring is locked";
const std::string locked_set =
    "rejected:Failed to store credential: Cannot create an item in a locked collection";

// A keyring that answers: its value wins; a value only the file holds moves into it,
// from a file of the user's own that no one else can write; the file's place is
// otherwise left as it is.
class UnlockedKeyring : public Table {
  protected:
    void SetUp() override {
        Table::SetUp();
        const SecretService service(application_id);
        if (GetParam().keyring == Keyring::with_value) {
            ASSERT_TRUE(service.store("k", "from the keyring"));
        } else {
            ASSERT_TRUE(service.clear("k"));
        }
    }
    void TearDown() override {
        (void)SecretService(application_id).clear("k");
        Table::TearDown();
    }
};

TEST_P(UnlockedKeyring, Row) {
    run_row();
}

Row with_value(const FileState& file) {
    // The keyring took the new value: the file's older copy goes with it.
    const std::string after_set = file.is(ours) ? "none" : file.placed;
    return {file,        Keyring::with_value,    from_keyring, "from the keyring",
            file.placed, "resolved:null",        "new",        after_set,
            "",          file.is(absent) ? 0 : 1};
}

Row without(const FileState& file) {
    const std::string place = file.placed;
    if (file.is(ours)) {
        return {file,   Keyring::without, from_file, "from the file",
                "none", "resolved:null",  "new",     "none"};
    }
    if (file.is(absent)) {
        return {file,  Keyring::without, "resolved:null", "none",
                place, "resolved:null",  "new",           place};
    }
    return {
        file, Keyring::without, "resolved:null", "none", place, "resolved:null", "new", place, "",
        1};
}

INSTANTIATE_TEST_SUITE_P(Storage, UnlockedKeyring,
                         ::testing::Values(with_value(absent), with_value(ours),
                                           with_value(foreign), with_value(group_writable),
                                           with_value(world_writable), with_value(damaged),
                                           with_value(fifo), with_value(link), without(absent),
                                           without(ours), without(foreign), without(group_writable),
                                           without(world_writable), without(damaged), without(fifo),
                                           without(link)),
                         row_name);

// A locked keyring that no prompt can unlock: every call fails with its cause, and
// nothing goes to the file. The collection stays locked for the whole session.
class LockedKeyring : public Table {
  protected:
    // Once for the session: the row suite and the single tests share the lock.
    static void SetUpTestSuite() {
        static bool locked = false;
        if (!std::exchange(locked, true)) {
            ASSERT_TRUE(SecretService(application_id).store("k", "from the keyring"));
            lock_default_collection();
        }
    }
};

TEST_P(LockedKeyring, Row) {
    run_row();
}

Row locked(const FileState& file) {
    const std::string place = file.placed;
    return {file, Keyring::locked, locked_get, "locked", place, locked_set, "locked", place};
}

INSTANTIATE_TEST_SUITE_P(Storage, LockedKeyring,
                         ::testing::Values(locked(absent), locked(ours), locked(foreign),
                                           locked(group_writable), locked(world_writable),
                                           locked(damaged), locked(fifo), locked(link)),
                         row_name);

TEST_F(LockedKeyring, DeleteIsRefusedAndTheItemStays) {
    EXPECT_EQ(call("delete", R"({"key":"k"})"),
              "rejected:Failed to delete credential: Cannot delete a locked item");
    EXPECT_EQ(held(), "locked");
}

// No Secret Service: the file is all there is. What cannot serve as the file is moved
// aside under a name that says why, and a new file takes its place.
class NoKeyring : public Table {};

TEST_P(NoKeyring, Row) {
    run_row();
}

Row no_keyring(const FileState& file, std::string aside = "") {
    const bool read = file.is(ours);
    const int warnings = aside.empty() ? 0 : 1;
    return {file,
            Keyring::absent,
            read ? from_file : "resolved:null",
            "no service",
            read ? file.placed : "none",
            "resolved:null",
            "no service",
            new_file,
            std::move(aside),
            warnings};
}

INSTANTIATE_TEST_SUITE_P(
    Storage, NoKeyring,
    ::testing::Values(
        no_keyring(absent), no_keyring(ours),
        no_keyring(foreign, "untrusted: " + std::string(foreign.placed)),
        no_keyring(group_writable, "untrusted: " + std::string(group_writable.placed)),
        no_keyring(world_writable, "untrusted: " + std::string(world_writable.placed)),
        no_keyring(damaged, "damaged: " + std::string(damaged.placed)),
        no_keyring(fifo, "not-a-file: fifo"), no_keyring(link, "not-a-file: link to planted.json")),
    row_name);

} // namespace
} // namespace secure_storage_test

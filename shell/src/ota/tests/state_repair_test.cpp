// The start-up step's reading and repair of the state file: whatever a crash, a disk
// fault or another program version left there.
#include "shell/src/ota/bundle_store.hpp"
#include "shell/src/ota/ota_setup.hpp"
#include "shell/src/ota/state_file.hpp"
#include "shell/src/ota/tests/test_support.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace zuvo::ota {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The state a repair writes and returns: no bundle named, runtime 8 and program 0.9.0, the
// versions a stored state's own are checked against.
OtaState fresh() {
    OtaState state;
    state.runtime_version = "8";
    state.binary_version = "0.9.0";
    return state;
}

// One stored file per row; text is nullopt for no file at all, and name, printed by operator<<,
// becomes the row's test name.
struct StoredState {
    const char* name;
    std::optional<std::string> text;
    // None: the file is repaired to the fresh state; else the state read and kept.
    std::optional<OtaState> kept;
    friend std::ostream& operator<<(std::ostream& out, const StoredState& c) {
        return out << c.name;
    }
};
class StateRepair : public ::testing::TestWithParam<StoredState> {};

// Each row writes its text, if any, then reads and repairs it, and checks both the returned state
// and the bytes left on disk.
TEST_P(StateRepair, KeepsASoundStateAndRewritesAnyOtherInPlace) {
    TempDir temp;
    const auto root = temp.path() / "ota";
    const auto file = root / "state.json";
    if (GetParam().text) {
        write_text(file, *GetParam().text);
    }
    const auto state = repair_ota_state(read_state_file(root), root);
    if (GetParam().kept) {
        EXPECT_EQ(state, *GetParam().kept);
        // A kept state leaves the file byte for byte as written, so even the row with leading
        // blanks is not reformatted.
        EXPECT_EQ(read_text(file), *GetParam().text) << "a sound state is not rewritten";
    } else {
        // Any other file is replaced whole by the fresh state's text.
        EXPECT_EQ(state, fresh());
        EXPECT_EQ(read_text(file), ota_state_to_json(fresh()));
    }
    // No temporary file is left beside the state file, whether it was rewritten or kept.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "ota" / "state.json.tmp"));
}

// Names bundle ab at version 1.0.0, with versions equal to fresh()'s, so a repair keeps it; it is
// defined before the rows that use it.
const OtaState sound{"ab", std::nullopt, "1.0.0", std::nullopt, "8", "0.9.0"};

// Rows whose kept is nullopt all end as fresh(): unreadable or truncated text, a wrong type, a
// repeated key, text after the object, an array, and a program or runtime version other than
// fresh()'s. An absent runtimeVersion is no mismatch, so that row keeps a state holding only
// binaryVersion, and unknown keys are skipped, so their row reads as fresh() itself.
INSTANTIATE_TEST_SUITE_P(
    Files, StateRepair,
    ::testing::Values(
        StoredState{"missing", std::nullopt, std::nullopt}, StoredState{"empty", "", std::nullopt},
        StoredState{"truncated", R"({"activeBundleHash": "ab", "binaryVersion": "0.9)",
                    std::nullopt},
        StoredState{"truncated_in_an_escape", R"({"activeBundleHash": "a\u00)", std::nullopt},
        StoredState{"binary_garbage", std::string("\0\xff\xfe{", 4), std::nullopt},
        StoredState{"invalid_utf8_text",
                    "{\"binaryVersion\": \"0.9.0\", \"activeBundleHash\": \"a\xff\"}",
                    std::nullopt},
        StoredState{"text_after_the_object",
                    R"({"binaryVersion": "0.9.0", "runtimeVersion": "8"} x)", std::nullopt},
        StoredState{"a_key_twice", R"({"binaryVersion": "0.9.0", "binaryVersion": "0.9.0"})",
                    std::nullopt},
        StoredState{"a_number_for_a_text", R"({"binaryVersion": 9})", std::nullopt},
        StoredState{"an_array_of_five", R"(["ab", null, "1.0.0", null, "8"])", std::nullopt},
        StoredState{
            "another_program_version",
            R"({"activeBundleHash": "ab", "binaryVersion": "0.8.0", "runtimeVersion": "8"})",
            std::nullopt},
        StoredState{
            "another_runtime_version",
            R"({"activeBundleHash": "ab", "binaryVersion": "0.9.0", "runtimeVersion": "7"})",
            std::nullopt},
        StoredState{"sound", ota_state_to_json(sound), sound},
        // Only the object form is a state file.
        StoredState{"an_array_of_six", R"(["ab12cd", null, "1.0.0", null, "8", "0.9.0"])",
                    std::nullopt},
        StoredState{"sound_after_blank_lines", "\n\t " + ota_state_to_json(sound), sound},
        StoredState{"runtime_version_absent", R"({"binaryVersion": "0.9.0"})",
                    OtaState{.binary_version = "0.9.0"}},
        StoredState{"unknown_keys_skipped",
                    R"({"binaryVersion": "0.9.0", "runtimeVersion": "8", "x": [{"y": null}]})",
                    fresh()}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder at state.json reads as no content, so the fresh state comes back, yet the folder and
// what is inside it stay.
TEST(StateRepair, AStateFileThatIsAFolderIsReadAsEmptyAndLeftStanding) {
    TempDir temp;
    const auto root = temp.path() / "ota";
    const auto file = root / "state.json";
    std::filesystem::create_directories(file / "inside");
    EXPECT_EQ(repair_ota_state(read_state_file(root), root), fresh());
    EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
}

// Whatever the state names stays; everything else in the bundles folder goes: staging
// folders, superseded bundles and names of any form.
TEST(Leftovers, GoWhileTheBundlesTheStateNamesStay) {
    TempDir temp;
    const auto bundles = temp.path() / "ota" / "bundles";
    // Near-misses of the staging prefix, another case of a named hash and names with malformed
    // bytes must all go; a name stays only when it matches a named hash byte for byte.
    const std::vector<std::string> leftovers = {
        ".downloading-bb",
        ".downloading-",
        ".downloading-\xC3\xA9",
        "aa",
        "x.downloading-bb",
        ".Downloading-bb",
        ".downloading-\xC0\xAF",         // an overlong form
        ".downloading-\xED\xA0\x80",     // a surrogate
        ".downloading-\xF4\x90\x80\x80", // beyond U+10FFFF
        "BB",
    };
    const std::vector<std::string> named = {"bb", "cc"};
    for (const auto& name : leftovers) {
        write_text(bundles / name / "index.html", "x");
    }
    for (const auto& name : named) {
        write_text(bundles / name / "index.html", "x");
    }
    // A plain file in the bundles folder is removed too, not only folders.
    write_text(bundles / "a-file", "x");
    // Both the active and the pending hash count as named, so only those two folders keep their
    // files.
    remove_unnamed_bundles(temp.path() / "ota",
                           {.active_bundle_hash = "bb", .pending_bundle_hash = "cc"});
    for (const auto& name : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(bundles / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(bundles / "a-file"));
    for (const auto& name : named) {
        EXPECT_TRUE(std::filesystem::exists(bundles / name / "index.html")) << name;
    }
}

TEST(Leftovers, TakeTheWholeFolderWhenTheStateNamesNoBundle) {
    TempDir temp;
    const auto bundles = temp.path() / "ota" / "bundles";
    write_text(bundles / ".downloading-bb" / "index.html", "x");
    write_text(bundles / "aa" / "index.html", "x");
    // fresh() names neither an active nor a pending bundle, so the bundles folder itself is
    // removed while the ota folder above it stays.
    remove_unnamed_bundles(temp.path() / "ota", fresh());
    EXPECT_FALSE(std::filesystem::exists(bundles));
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "ota"));
}

} // namespace
} // namespace zuvo::ota

#include "shell/src/ota/storage_carry.hpp"
#include "shell/src/ota/tests/test_support.hpp"

#include <gtest/gtest.h>

namespace zuvo::ota {
namespace {

using testing::bytes_of;
using testing::read_text;
using testing::TempDir;

// With an empty origin no origin header is added at all, which is what the from_no_origin case
// depends on.
SchemeRequest request(std::string method, std::string origin, std::string_view body = "") {
    SchemeRequest r{"ota://localhost/.zuvo/local-storage", std::move(method), {}, bytes_of(body)};
    if (!origin.empty()) {
        r.headers.emplace_back("origin", std::move(origin));
    }
    return r;
}

// The name is printed by operator<< and also becomes the test's name through the generator passed
// to INSTANTIATE_TEST_SUITE_P, so every name has to be a valid, distinct identifier.
struct CarryCase {
    const char* name;
    SchemeRequest request;
    int status;
    friend std::ostream& operator<<(std::ostream& out, const CarryCase& c) { return out << c.name; }
};
class RefusedSnapshots : public ::testing::TestWithParam<CarryCase> {};

// A good snapshot is stored first, so the refused request can be checked against something: its
// status must match, and the stored text must still be the first body byte for byte, not the
// refused one's {"k":"x"}.
TEST_P(RefusedSnapshots, LeaveTheStoredOneAlone) {
    TempDir temp;
    ASSERT_EQ(answer_storage_carry(request("POST", "app://localhost", R"({"k":"v"})"), temp.path())
                  .status,
              204);
    EXPECT_EQ(answer_storage_carry(GetParam().request, temp.path()).status, GetParam().status);
    EXPECT_EQ(read_text(storage_snapshot_path(temp.path())), R"({"k":"v"})");
}
INSTANTIATE_TEST_SUITE_P(
    Requests, RefusedSnapshots,
    ::testing::Values(
        CarryCase{"from_the_bundle_origin", request("POST", "ota://localhost", R"({"k":"x"})"),
                  403},
        CarryCase{"from_no_origin", request("POST", "", R"({"k":"x"})"), 403},
        CarryCase{"from_a_web_origin", request("POST", "https://example.com", R"({"k":"x"})"), 403},
        CarryCase{"not_json", request("POST", "app://localhost", "k=x"), 400},
        CarryCase{"not_an_object", request("POST", "app://localhost", R"(["k"])"), 400},
        CarryCase{"a_value_not_a_text", request("POST", "app://localhost", R"({"k":1})"), 400},
        CarryCase{"trailing_text", request("POST", "app://localhost", R"({"k":"x"} x)"), 400},
        CarryCase{"another_method", request("PUT", "app://localhost", R"({"k":"x"})"), 405}),
    [](const auto& info) { return std::string(info.param.name); });

// A symlink stands where the snapshot belongs and names a file holding other data. A GET must
// answer 404 rather than return that file's contents.
TEST(StorageCarry, AnswersNothingThroughALinkAtTheSnapshotsName) {
    TempDir temp;
    testing::write_text(temp.path() / "outside.json", R"({"secret":"outside"})");
    std::filesystem::create_symlink(temp.path() / "outside.json",
                                    storage_snapshot_path(temp.path()));
    EXPECT_EQ(answer_storage_carry(request("GET", ""), temp.path()).status, 404);

    // A new snapshot takes the link's place; what it named stays as it was.
    EXPECT_EQ(answer_storage_carry(request("POST", "app://localhost", R"({"a":"1"})"), temp.path())
                  .status,
              204);
    // After the POST the snapshot name holds a real file again, so the GET finds a snapshot.
    EXPECT_EQ(answer_storage_carry(request("GET", ""), temp.path()).status, 200);
    EXPECT_EQ(read_text(temp.path() / "outside.json"), R"({"secret":"outside"})");
}

TEST(StorageCarry, AnswersTheLatestSnapshotAndNothingBeforeTheFirst) {
    TempDir temp;
    EXPECT_EQ(answer_storage_carry(request("GET", ""), temp.path()).status, 404);
    answer_storage_carry(request("POST", "app://localhost", R"({"a":"1"})"), temp.path());
    answer_storage_carry(request("POST", "app://localhost", R"({"a":"2","b":""})"), temp.path());
    const auto answer = answer_storage_carry(request("GET", ""), temp.path());
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers, (SchemeHeaders{{"Content-Type", "application/json"}}));
    EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), R"({"a":"2","b":""})");
    // Only the snapshot itself is left in the folder, readable by its owner alone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);
    EXPECT_EQ(std::filesystem::status(storage_snapshot_path(temp.path())).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

} // namespace
} // namespace zuvo::ota

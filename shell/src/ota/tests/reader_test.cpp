/*
 * Checks the manifest and check-response readers: faults come back as the reader's text with line
 * and column, the object and array forms of a manifest read alike, skipped keys still count toward
 * nesting, and a check response needs its manifest.
 */
#include "shell/src/ota/manifest_reader.hpp"

#include <gtest/gtest.h>

namespace zuvo::ota {
namespace {

struct ManifestCase {
    const char* text;
    const char* error;
    friend std::ostream& operator<<(std::ostream& out, const ManifestCase& c) {
        return out << c.text;
    }
};
class ManifestFaults : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestFaults, CarryTheReadersTextAndPosition) {
    const auto manifest = read_manifest(GetParam().text);
    ASSERT_FALSE(manifest);
    EXPECT_EQ(manifest.error(), GetParam().error);
}
// Columns point at the fault's character: 76 is the first text's closing brace, since BundleHash
// does not match bundleHash in case; 21 and 16 are the closing brackets of the short arrays; 27 is
// the trailing 1 after the blank.
INSTANTIATE_TEST_SUITE_P(
    Texts, ManifestFaults,
    ::testing::Values(
        ManifestCase{
            R"({"version":"1","BundleHash":"a","assetsUrl":"u","assets":[],"createdAt":"t"})",
            "missing field `bundleHash` at line 1 column 76"},
        ManifestCase{
            R"(["1","a","u",[],null])",
            "invalid length 5, expected struct OtaManifest with 6 elements at line 1 column 21"},
        ManifestCase{
            R"(["1","a","u",[]])",
            "invalid length 5, expected struct OtaManifest with 6 elements at line 1 column 16"},
        ManifestCase{R"(["1","a","u",[],null,"t"] 1)", "trailing characters at line 1 column 27"}));

// In the array form the assets are path and hash pairs, and the fifth element, null here, is the
// release notes.
TEST(ManifestReader, ReadsBothFormsAndSkipsUnknownKeys) {
    const auto object = read_manifest(
        R"({"version":"1","bundleHash":"ab","assetsUrl":"u","assets":[{"path":"a.js","hash":"h","x":{"y":[1]}}],"extra":[[]],"createdAt":"t"})");
    ASSERT_TRUE(object) << object.error();
    const auto array = read_manifest(R"(["1","ab","u",[["a.js","h"]],null,"t"])");
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(*object, *array);
    EXPECT_EQ(object->release_notes, std::nullopt);
}

TEST(ManifestReader, CountsSkippedContainersAgainstTheNestingLimit) {
    // With the object's own level, 127 brackets nest 128 deep, which is refused even though x is a
    // key the reader would otherwise skip.
    const std::string deep = std::string(127, '[') + std::string(127, ']');
    const auto text =
        R"({"version":"1","bundleHash":"ab","assetsUrl":"u","assets":[],"createdAt":"t","x":)" +
        deep + "}";
    const auto manifest = read_manifest(text);
    ASSERT_FALSE(manifest);
    EXPECT_TRUE(manifest.error().starts_with("recursion limit exceeded")) << manifest.error();
}

TEST(CheckResponseReader, NeedsTheManifestAndTakesANullSignature) {
    const auto bytes = [](std::string_view t) {
        return std::vector<std::uint8_t>(t.begin(), t.end());
    };
    const auto no_signature = read_check_response(bytes(R"({"manifest":"m","signature":null})"));
    ASSERT_TRUE(no_signature);
    EXPECT_EQ(no_signature->signature, std::nullopt);
    // A missing manifest, a repeated key and a one-element array are each refused; two elements
    // make the array form.
    EXPECT_FALSE(read_check_response(bytes(R"({"signature":"s"})")));
    EXPECT_FALSE(read_check_response(bytes(R"({"manifest":"m","manifest":"m"})")));
    EXPECT_FALSE(read_check_response(bytes(R"(["m"])")));
    EXPECT_TRUE(read_check_response(bytes(R"(["m","s"])")));
}

} // namespace
} // namespace zuvo::ota

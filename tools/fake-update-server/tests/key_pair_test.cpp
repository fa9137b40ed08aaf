// The fake server signs with the seeds of the test pairs; the test build must verify
// with their public halves, or every signed check of the suite fails for the wrong
// reason. The release signatures must be minisign's own format: the tool and the
// self-update plugin both accept them.
#include "appshell/plugins/updater/minisign.hpp"
#include "common/util/base64.hpp"
#include "tools/fake-update-server/signing.hpp"
#include "zuvo_build_settings.hpp"

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <span>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace zuvo::fake_update;

std::string decoded(std::string_view base64) {
    // value() throws if the text is not base64, which fails the test rather than writing wrong
    // bytes to disk.
    const auto bytes = zuvo::base64_decode(base64).value();
    return {bytes.begin(), bytes.end()};
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(TestKeyPair, TheSeedsPublicHalfIsTheTestVerificationKey) {
    EXPECT_EQ(test_public_key(), ZUVO_OTA_TEST_PUBLIC_KEY);
#ifdef ZUVO_TEST_BUILD
    // In a test build the generated key must also equal the key the product itself verifies with.
    EXPECT_EQ(test_public_key(), zuvo::build_settings::ota_public_key);
#endif
}

TEST(TestKeyPair, SignaturesAre64BytesOfBase64) {
    // 64 bytes make 22 base64 groups (21 full groups plus one padded group), which is 88
    // characters.
    EXPECT_EQ(sign("manifest").size(), 88u);
    // A single trailing space changes the signature, so every byte of the message is covered.
    EXPECT_NE(sign("manifest"), sign("manifest "));
}

TEST(UpdaterTestKeyPair, TheSeedsPublicHalfIsTheTestBuildsUpdateKey) {
    EXPECT_EQ(updater_test_public_key(), ZUVO_UPDATER_TEST_PUBLIC_KEY);
#ifdef ZUVO_TEST_BUILD
    EXPECT_EQ(updater_test_public_key(), ZUVO_UPDATER_PUBLIC_KEY);
#endif
}

TEST(UpdaterTestKeyPair, ThePluginVerifiesTheSignatureAndRefusesOtherBytes) {
    using namespace appshell::updater;
    const auto key = decode_public_key(updater_test_public_key());
    ASSERT_TRUE(key) << key.error();
    const auto signature = decode_signature(minisign_signature("the release", "file:x"));
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_EQ(signature->algorithm, SignatureAlgorithm::ed25519_prehashed);
    // The trusted comment must survive the round trip exactly as it was passed in.
    EXPECT_EQ(signature->trusted_comment, "file:x");
    EXPECT_TRUE(verify_signature_header(*key, *signature));
    EXPECT_TRUE(verify_file(*key, *signature, bytes_of("the release")));
    // One extra byte in the file is enough for the file check to refuse the signature.
    EXPECT_FALSE(verify_file(*key, *signature, bytes_of("the release!")));
}

TEST(UpdaterTestKeyPair, TheMinisignToolVerifiesTheSignature) {
    std::string pattern = (fs::temp_directory_path() / "fake-keys-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the name of the folder it created.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const auto write = [&](std::string_view name, std::string_view text) {
        // Each write truncates the file, so rewriting release.bin below replaces its bytes while
        // the old signature file stays.
        std::ofstream(folder / name, std::ios::binary) << text;
        return (folder / name).string();
    };
    const auto file = write("release.bin", "the release");
    const auto key = write("key.pub", decoded(updater_test_public_key()));
    const auto signature =
        write("release.bin.minisig", decoded(minisign_signature("the release", "file:x")));
    const auto verify =
        fmt::format("minisign -V -q -p '{}' -m '{}' -x '{}' >/dev/null 2>&1", key, file, signature);
    EXPECT_EQ(std::system(verify.c_str()), 0);
    write("release.bin", "another release");
    EXPECT_NE(std::system(verify.c_str()), 0);
    fs::remove_all(folder);
}

} // namespace

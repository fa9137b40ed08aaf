// The fake server signs with the seed of the test pair; the test build must verify
// with its public half, or every signed check of the suite fails for the wrong reason.
#include "tools/fake-update-server/fake_update_server.hpp"
#include "zuvo_build_settings.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TestKeyPair, TheSeedsPublicHalfIsTheTestVerificationKey) {
    EXPECT_EQ(zuvo::fake_update::test_public_key(), ZUVO_OTA_TEST_PUBLIC_KEY);
#ifdef ZUVO_TEST_BUILD
    EXPECT_EQ(zuvo::fake_update::test_public_key(), zuvo::build_settings::ota_public_key);
#endif
}

TEST(TestKeyPair, SignaturesAre64BytesOfBase64) {
    EXPECT_EQ(zuvo::fake_update::sign("manifest").size(), 88u);
    EXPECT_NE(zuvo::fake_update::sign("manifest"), zuvo::fake_update::sign("manifest "));
}

} // namespace

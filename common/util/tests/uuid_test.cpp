/*
 * Checks that generated version-4 UUIDs carry the version and variant bits, and that 256 of them
 * are all distinct.
 */
#include "common/util/uuid.hpp"

#include <gtest/gtest.h>
#include <set>

namespace {

TEST(UuidV4, CarriesVersionAndVariantBits) {
    for (int i = 0; i < 64; ++i) {
        const auto id = zuvo::uuid_v4();
        ASSERT_TRUE(id.has_value()) << id.error();
        // The high nibble of byte 6 holds the version; the top two bits of byte 8 hold the
        // variant.
        EXPECT_EQ((*id)[6] >> 4, 0x4);
        EXPECT_EQ((*id)[8] >> 6, 0b10);
    }
}

TEST(UuidV4, IsNewEveryTime) {
    std::set<zuvo::Uuid> seen;
    for (int i = 0; i < 256; ++i) {
        seen.insert(zuvo::uuid_v4().value());
    }
    EXPECT_EQ(seen.size(), 256u);
}

} // namespace

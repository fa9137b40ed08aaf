#include "zuvo-transport/src/client/message_id.hpp"

#include <gtest/gtest.h>
#include <set>

namespace zuvo::transport {
namespace {

TEST(MessageId, IsAVersionFourUuidAndNewEachTimeAcrossRefills) {
    // More identifiers than one stock of random bytes holds.
    std::set<MessageId> seen;
    for (int i = 0; i < 1000; ++i) {
        const auto id = new_message_id();
        ASSERT_TRUE(id.has_value()) << id.error();
        EXPECT_EQ((*id)[6] >> 4, 4);
        EXPECT_EQ((*id)[8] >> 6, 2);
        EXPECT_TRUE(seen.insert(*id).second) << "repeated at " << i;
    }
}

} // namespace
} // namespace zuvo::transport

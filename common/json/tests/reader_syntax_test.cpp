/*
 * Checks one case of each main path through read and read_value by its exact message text. Faults
 * from read() end with "at line L column C", while read_value() faults carry no position because
 * they come from a tree. Tunnel's endpoint shows a custom reader's own error text.
 */
#include "common/json/reader.hpp"
#include "common/json/tests/test_records.hpp"

#include <gtest/gtest.h>

namespace {
using namespace zuvo::json;
using namespace zuvo::json::testing;

TEST(Smoke, Records) {
    auto c = read<SpeedConfig>(
        R"({"providers":[{"name":"a","ping_url":"p","download_urls":[[0,"u"]],"upload_url":null}],"ping_count":3,"ping_timeout_ms":5,"download_timeout_ms":8,"upload_timeout_ms":8,"min_test_duration_secs":5,"progress_interval_ms":100})");
    ASSERT_TRUE(c) << c.error().text();
    EXPECT_EQ(c->providers.size(), 1u);
    auto bad = read<SpeedConfig>(R"({"providers":{}})");
    ASSERT_FALSE(bad);
    // Column 13 is the colon, just before the '{' that a sequence was expected at.
    EXPECT_EQ(bad.error().text(), "invalid type: map, expected a sequence at line 1 column 13");
    auto t = read<Tunnel>(R"({"endpoint":"host","addresses":[],"mtu":1})");
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().text(), "invalid socket address syntax at line 1 column 18");
    auto m = read<Manifest>(R"(["1","a","u",[]])");
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().text(),
              "invalid length 5, expected struct OtaManifest with 6 elements at line 1 column 16");
    // The members are visited in document order, so the u32 "mtu" value 70000 gets no message. The
    // fault is for "endpoint".
    auto tree = parse_value(R"({"mtu":70000,"endpoint":5})");
    ASSERT_TRUE(tree);
    auto tv = read_value<Tunnel>(*tree);
    ASSERT_FALSE(tv);
    EXPECT_EQ(tv.error().text(), "invalid type: integer `5`, expected socket address");
    // Four elements for Filters leave some unused, and the length in the message is the array's
    // full size.
    auto f = read_value<Filters>(*parse_value("[true,false,true,true]"));
    EXPECT_EQ(f.error().text(), "invalid length 4, expected fewer elements in array");
    // An empty array still succeeds because crash_reporting has a default, which is true here.
    auto s = read<Settings>("[]");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->crash_reporting);
}
} // namespace

/*
 * Tests the speedtest progress helpers with gtest: the JSON text of a progress record, the interim
 * download and upload emitters, the megabit figure from a byte count and a duration, and the upper
 * median of latency samples. The parameterized suites pair each input with its exact expected
 * output, so one changed rule shows as one failing case.
 */
#include "zuvo-speedtest/src/lib/speedtest_progress.hpp"
#include "zuvo-speedtest/src/lib/throughput.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace zuvo::speedtest {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

struct JsonCase {
    SpeedtestProgress progress;
    std::string json;
};

class ProgressJson : public ::testing::TestWithParam<JsonCase> {};

// The cases show that a field set to zero, to empty text or to false is still written, and only
// fields left unset are omitted.
TEST_P(ProgressJson, IsCompactInFieldOrderWithoutAbsentKeys) {
    EXPECT_EQ(speedtest_progress_to_json(GetParam().progress), GetParam().json);
}

// The keys come out in one fixed order: phase, ping_ms, download_mbps, upload_mbps, provider,
// error, retrying.
INSTANTIATE_TEST_SUITE_P(
    Records, ProgressJson,
    ::testing::Values(
        JsonCase{{.phase = "ping"}, R"({"phase":"ping"})"},
        JsonCase{{.phase = "upload", .upload_mbps = 5, .provider = "A"},
                 R"({"phase":"upload","upload_mbps":5,"provider":"A"})"},
        JsonCase{{.phase = "error",
                  .ping_ms = 0,
                  .download_mbps = 4294967295,
                  .upload_mbps = 7,
                  .provider = "",
                  .error = "All speedtest servers unreachable",
                  .retrying = true},
                 R"({"phase":"error","ping_ms":0,"download_mbps":4294967295,"upload_mbps":7,)"
                 R"("provider":"","error":"All speedtest servers unreachable","retrying":true})"},
        JsonCase{{.phase = "done", .retrying = false}, R"({"phase":"done","retrying":false})"},
        // Only the quotation mark, the backslash and controls are escaped.
        JsonCase{{.phase = "ping", .provider = "Z\xC3\xBCrich \"1\"\\/\b\f\n\r\t\x01\x1f\x7f"},
                 "{\"phase\":\"ping\",\"provider\":\"Z\xC3\xBCrich "
                 "\\\"1\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\"}"}));

// The emitters take the record by const reference and pass the sink an altered copy.
TEST(ProgressCopies, InterimFiguresLeaveTheRecordAsItWas) {
    const SpeedtestProgress progress{.phase = "download", .download_mbps = 3, .provider = "A"};
    std::vector<SpeedtestProgress> seen;
    const ProgressSink sink = [&](SpeedtestProgress p) { seen.push_back(std::move(p)); };
    emit_download_progress(progress, sink, 90);
    emit_upload_progress(progress, sink, 40);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].download_mbps, 90u);
    EXPECT_EQ(seen[1].upload_mbps, 40u);
    // The upload copy still carries download figure 3, not 90, so the first emit did not write
    // back into the record.
    EXPECT_EQ(seen[1].download_mbps, 3u);
    EXPECT_EQ(progress,
              (SpeedtestProgress{.phase = "download", .download_mbps = 3, .provider = "A"}));
}

struct MbpsCase {
    std::uint64_t bytes;
    nanoseconds elapsed;
    std::uint32_t mbps;
};

class ComputeMbps : public ::testing::TestWithParam<MbpsCase> {};

// Bytes are counted as 8 bits and megabits as a million bits. For example, 19,750,000 bytes in 500
// ms is 158,000,000 bits in half a second, which gives 316. Likewise, 999,999 bytes in 1 s gives
// 7.999992, and 1,250,000 bytes in 1.5 s gives 6.67; both are truncated, to 7 and 6. Any result
// past 4294967295 is clamped to that value.
TEST_P(ComputeMbps, TruncatesAndSaturates) {
    EXPECT_EQ(compute_mbps(GetParam().bytes, GetParam().elapsed), GetParam().mbps);
}

INSTANTIATE_TEST_SUITE_P(Figures, ComputeMbps,
                         ::testing::Values(MbpsCase{1'250'000, seconds(1), 10},
                                           MbpsCase{999'999, seconds(1), 7},
                                           MbpsCase{0, seconds(1), 0},
                                           MbpsCase{19'750'000, milliseconds(500), 316},
                                           MbpsCase{1'000'000'000'000, nanoseconds(1), 4294967295u},
                                           MbpsCase{~std::uint64_t{0}, nanoseconds(1), 4294967295u},
                                           MbpsCase{1'250'000, milliseconds(1500), 6}));

// The samples are sorted, and the one at index count / 2 is taken. For example, {10, 25, 40} gives
// index 1, which is 25, and {10, 30} gives index 1, which is 30.
TEST(UpperMedian, TakesTheSampleAtHalfTheCount) {
    EXPECT_EQ(upper_median_millis({milliseconds(40), milliseconds(10), milliseconds(25)}), 25u);
    EXPECT_EQ(upper_median_millis({milliseconds(10), milliseconds(30)}), 30u);
    EXPECT_EQ(upper_median_millis({milliseconds(7)}), 7u);
    // Whole milliseconds, the fraction dropped.
    EXPECT_EQ(upper_median_millis({nanoseconds(1'999'999)}), 1u);
    // At 0.9 ms, a sample under a whole millisecond reads as 0.
    EXPECT_EQ(upper_median_millis({nanoseconds(900'000)}), 0u);
}

} // namespace
} // namespace zuvo::speedtest

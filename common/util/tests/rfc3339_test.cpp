/*
 * Tests check zuvo::rfc3339_utc, which writes a system_clock time as date, 'T', time of day and
 * "+00:00". When the fraction is nonzero it gets 3, 6 or 9 digits, the fewest that hold it
 * exactly. Cases are written in nanoseconds and cast to the clock's own duration before the call.
 * Keeping all nine digits therefore needs a system_clock that counts nanoseconds, as libstdc++'s
 * does.
 */
#include "common/util/rfc3339.hpp"

#include <gtest/gtest.h>
#include <ostream>

namespace {

using namespace std::chrono;

struct TimeCase {
    sys_time<nanoseconds> time;
    const char* text;
};

// The expected text is the most readable label for a failing time.
void PrintTo(const TimeCase& c, std::ostream* out) {
    *out << c.text;
}

constexpr sys_days example_day = 2026y / December / 14;
// 2026-12-14 13:16:47 UTC, the whole second to which the fraction cases add their parts.
constexpr auto example_second = example_day + 13h + 16min + 47s;

class Rfc3339 : public testing::TestWithParam<TimeCase> {};

// The digits come from the exact remainder: 100ms gives ".100", not ".1", because groups are
// whole. 123001us needs 6 digits. 123456700ns needs 9, because 700ns is not a whole microsecond.
TEST_P(Rfc3339, WritesTheFewestExactFractionDigits) {
    const auto time = time_point_cast<system_clock::duration>(GetParam().time);
    EXPECT_EQ(zuvo::rfc3339_utc(time), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Fractions, Rfc3339,
    testing::Values(TimeCase{example_second, "2026-12-14T13:16:47+00:00"},
                    TimeCase{example_second + 123ms, "2026-12-14T13:16:47.123+00:00"},
                    TimeCase{example_second + 100ms, "2026-12-14T13:16:47.100+00:00"},
                    TimeCase{example_second + 1ms, "2026-12-14T13:16:47.001+00:00"},
                    TimeCase{example_second + 123456us, "2026-12-14T13:16:47.123456+00:00"},
                    TimeCase{example_second + 123001us, "2026-12-14T13:16:47.123001+00:00"},
                    TimeCase{example_second + 123456700ns, "2026-12-14T13:16:47.123456700+00:00"},
                    TimeCase{example_second + 1ns, "2026-12-14T13:16:47.000000001+00:00"},
                    TimeCase{example_second + 999999999ns, "2026-12-14T13:16:47.999999999+00:00"}));

// The dates include a leap day and the epoch itself. One nanosecond before the epoch reads
// 1969-12-31T23:59:59.999999999, so for negative times the date is taken by flooring to the day,
// not by truncating toward zero.
INSTANTIATE_TEST_SUITE_P(
    Dates, Rfc3339,
    testing::Values(
        TimeCase{sys_days{1970y / January / 1}, "1970-01-01T00:00:00+00:00"},
        TimeCase{sys_days{2024y / February / 29} + 23h + 59min + 59s, "2024-02-29T23:59:59+00:00"},
        TimeCase{sys_days{1970y / January / 1} - 1ns, "1969-12-31T23:59:59.999999999+00:00"},
        TimeCase{sys_days{1969y / July / 20} + 20h + 17min + 40s + 500ms,
                 "1969-07-20T20:17:40.500+00:00"},
        TimeCase{sys_days{2000y / March / 1} + 5h + 4min + 3s, "2000-03-01T05:04:03+00:00"}));

} // namespace

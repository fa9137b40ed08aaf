/*
 * Formats a system_clock time as RFC 3339 UTC text by splitting its nanosecond count into a
 * calendar date, a time of day and a fraction.
 */
#include "common/util/rfc3339.hpp"

#include <fmt/format.h>

namespace zuvo {

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto nanos = time_point_cast<nanoseconds>(time);
    // floor keeps times before 1970 on the right day, where truncation would round them toward the
    // epoch.
    const auto day = floor<days>(nanos);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(nanos - day)};
    const auto fraction = (nanos - floor<seconds>(nanos)).count();

    std::string text =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", int{date.year()}, unsigned{date.month()},
                    unsigned{date.day()}, clock.hours().count(), clock.minutes().count(),
                    clock.seconds().count());
    // E.g. a fraction of 123456700 ns is not a multiple of 1000, so all nine digits are printed.
    if (fraction % 1'000'000 == 0) {
        if (fraction != 0) {
            text += fmt::format(".{:03}", fraction / 1'000'000);
        }
    } else if (fraction % 1'000 == 0) {
        text += fmt::format(".{:06}", fraction / 1'000);
    } else {
        text += fmt::format(".{:09}", fraction);
    }
    text += "+00:00";
    return text;
}

} // namespace zuvo

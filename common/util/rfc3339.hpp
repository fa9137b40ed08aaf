#pragma once

#include <chrono>
#include <string>

namespace zuvo {

// RFC 3339 text in UTC with the offset written "+00:00", e.g.
// "2026-12-14T13:16:47.123456700+00:00". The fraction is left out when the
// sub-second part is zero, else it has 3, 6 or 9 digits: the fewest that show it
// exactly.
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

} // namespace zuvo

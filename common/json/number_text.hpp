#pragma once

// Text forms of doubles: the shortest digits that read back to the same value, laid out as the
// writer writes numbers, or as the reader's messages show a floating-point value met.

#include <string>

namespace zuvo::json {

// Writer form: "1.0", "0.1", "1e-7", "1.5e300", "1e21" (non-finite values are not accepted).
std::string shortest_json_text(double value);

// Message form: plain decimal without exponent, always with a decimal point ("3.0",
// "0.0000001", "-0.0", "1" followed by 100 zeros and ".0" for 1e100); "inf", "-inf", "NaN".
std::string display_text(double value);

} // namespace zuvo::json

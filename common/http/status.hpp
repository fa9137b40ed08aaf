// Status codes as people read them.
#pragma once

#include <string>

namespace zuvo::http {

// The code, a blank and its standard reason phrase ("404 Not Found"), or "<unknown status code>"
// in place of the phrase for a code that has none.
std::string status_display(unsigned status);

} // namespace zuvo::http

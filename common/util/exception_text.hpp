#pragma once

#include <exception>
#include <string>

namespace zuvo {

// What a caught exception says: its what() text, or "unknown exception" for one
// that is no std::exception.
std::string exception_text(const std::exception_ptr& error);

} // namespace zuvo

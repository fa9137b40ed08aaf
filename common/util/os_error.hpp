#pragma once

#include <string>
#include <system_error>

namespace zuvo {

// The system's message for an OS error code, then " (os error ", the code, ")",
// e.g. "No such file or directory (os error 2)".
std::string os_error_text(int code);

// The same text for an error of the system (or generic) category. Errors of other
// categories (a library's own codes, such as end of file) are not OS errors: they
// give their message alone. Asio's boost::system::error_code converts to this
// with its category mapped, so a failed socket call reads the same way.
std::string os_error_text(const std::error_code& error);

} // namespace zuvo

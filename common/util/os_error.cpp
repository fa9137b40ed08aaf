/*
 * Turns an error number, or a std::error_code, into readable text that keeps the raw number beside
 * the system's message.
 */
#include "common/util/os_error.hpp"

#include <fmt/format.h>

namespace zuvo {

std::string os_error_text(int code) {
    return fmt::format("{} (os error {})", std::system_category().message(code), code);
}

std::string os_error_text(const std::error_code& error) {
    const auto& category = error.category();
    // Generic-category values are errno numbers as well, so both categories take the numbered
    // form.
    if (category == std::system_category() || category == std::generic_category()) {
        return os_error_text(error.value());
    }
    return error.message();
}

} // namespace zuvo

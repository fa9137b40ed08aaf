/*
 * Rethrows the stored exception to recover its type; a std::exception gives its what() text, and
 * anything else gives the fixed text.
 */
#include "common/util/exception_text.hpp"

namespace zuvo {

std::string exception_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace zuvo

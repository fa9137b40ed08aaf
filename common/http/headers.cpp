#include "common/http/headers.hpp"

#include "common/util/ascii_case.hpp"

namespace zuvo::http {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return equal_ignoring_ascii_case(a, b);
}

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
    for (const auto& header : headers) {
        if (equal_ignoring_case(header.name, name)) {
            return header.value;
        }
    }
    return std::nullopt;
}

} // namespace zuvo::http

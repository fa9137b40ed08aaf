#include "common/http/headers.hpp"

#include <algorithm>

namespace zuvo::http {

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (const auto& header : headers) {
        if (std::ranges::equal(header.name, name,
                               [&](char a, char b) { return lower(a) == lower(b); })) {
            return header.value;
        }
    }
    return std::nullopt;
}

} // namespace zuvo::http

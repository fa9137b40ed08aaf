// HTTP header fields as sent and received, in order, names as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::http {

struct Header {
    std::string name{};
    std::string value{};

    friend bool operator==(const Header&, const Header&) = default;
};
using Headers = std::vector<Header>;

// Whether the two texts are equal without regard to ASCII case, as field names compare.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// The value without the blanks (spaces and tabs) at either end.
std::string_view without_blanks(std::string_view value);

// The elements of a comma-separated field value, each without its blanks; empty ones kept.
std::vector<std::string_view> list_elements(std::string_view value);

// The value of the first field called `name`, compared without regard to ASCII case.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

} // namespace zuvo::http

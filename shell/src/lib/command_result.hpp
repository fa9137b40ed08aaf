#pragma once

#include <expected>
#include <string>

namespace zuvo::shell {

// A command's success value, already written as JSON text ("null" for none).
struct Json {
    std::string text;
    friend bool operator==(const Json&, const Json&) = default;
};

// What every command body answers: a JSON value, or the error text the page's call
// is rejected with.
using CommandResult = std::expected<Json, std::string>;

inline CommandResult json_null() {
    return Json{"null"};
}

} // namespace zuvo::shell

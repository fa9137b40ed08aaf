#pragma once

// JSON text from Value trees: compact, or pretty with an indent of two spaces (no line feed at
// the end). Object members are written in the order they hold, so a record's writer builds its
// Object in its fixed key order:
//
//     json::Object o;
//     o.push_back({"phase", p.phase});
//     if (p.ping_ms) o.push_back({"ping_ms", *p.ping_ms});
//     std::string text = json::to_json(json::Value(std::move(o)));
//
// Strings escape only the quotation mark, the backslash and controls below U+0020 (\b \f \n
// \r \t, others as \u00XX in lower-case hex); everything else is written as is. Doubles take
// the shortest form that reads back to the same value (1.0, 0.1, 1e-7, 1e21); a non-finite
// double is written as null.

#include "common/json/value.hpp"

#include <string>
#include <string_view>

namespace zuvo::json {

std::string to_json(const Value& value);
std::string to_json_pretty(const Value& value);

// Building blocks for writers that produce text directly.
void append_string(std::string& out, std::string_view text);
void append_double(std::string& out, double value);
std::string quote(std::string_view text);

} // namespace zuvo::json

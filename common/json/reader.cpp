/*
 * Reads one complete JSON value as a tree, then refuses the text unless only whitespace remains.
 */
#include "common/json/reader.hpp"

namespace zuvo::json {

Result<Value> parse_value(std::string_view text) {
    Parser p(text);
    auto value = p.read_any();
    if (!value) {
        return value;
    }
    // Text such as `1 2` fails here, even though its first value parsed.
    if (auto end = p.end(); !end) {
        return std::unexpected(std::move(end.error()));
    }
    return value;
}

} // namespace zuvo::json

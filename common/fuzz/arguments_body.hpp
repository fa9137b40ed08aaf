#pragma once

// A command's arguments as the targets' models read them: the JSON text parsed on its own,
// to compare with what the argument reader made of it.

#include "common/json/reader.hpp"

#include <string_view>

namespace zuvo::fuzz {

// The parsed text; a JSON value other than an object has no keys, so it stands as an empty
// object. The reader's fault when the text is no JSON.
inline json::Result<json::Value> arguments_body(std::string_view text) {
    auto parsed = json::parse_value(text);
    if (parsed && !parsed->if_object()) {
        return json::Value(json::Object{});
    }
    return parsed;
}

// The member the body holds under `key`, when it was read and holds one.
inline const json::Value* member_of(const json::Result<json::Value>& body, std::string_view key) {
    return body ? body->find(key) : nullptr;
}

} // namespace zuvo::fuzz

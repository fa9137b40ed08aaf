/*
 * Looks up object members by key and compares Value trees by their stored variants, so unsigned 5
 * and double 5.0 differ.
 */
#include "common/json/value.hpp"

namespace zuvo::json {

const Value* Value::find(std::string_view key) const {
    if (const Object* object = if_object()) {
        for (const Member& m : *object) {
            if (m.key == key) {
                return &m.value;
            }
        }
    }
    return nullptr;
}

bool operator==(const Value& a, const Value& b) {
    return a.storage_ == b.storage_;
}

} // namespace zuvo::json

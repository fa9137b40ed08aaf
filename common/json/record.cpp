/*
 * Turns tree values into the descriptions that type and value messages use, and reads bool, string
 * and unsigned fields from an already parsed tree. Each reader returns the payload when the value
 * has the wanted kind and otherwise an invalid-type fault built from describe(). Faults made here
 * carry no line or column, because a tree value has no position.
 */
#include "common/json/record.hpp"

namespace zuvo::json {

// Every alternative of the storage variant has an overload, so the visit is exhaustive. Scalars
// keep their value for the message, while arrays and objects are named only by kind, as "sequence"
// and "map".
Unexpected describe(const Value& value) {
    struct Describe {
        Unexpected operator()(std::nullptr_t) const { return Unexpected::null(); }
        Unexpected operator()(bool b) const { return Unexpected::of(b); }
        Unexpected operator()(std::uint64_t u) const { return Unexpected::of(u); }
        Unexpected operator()(std::int64_t i) const { return Unexpected::of(i); }
        Unexpected operator()(double d) const { return Unexpected::of(d); }
        Unexpected operator()(const std::string& s) const {
            return Unexpected::of(std::string_view(s));
        }
        Unexpected operator()(const Array&) const { return Unexpected::sequence(); }
        Unexpected operator()(const Object&) const { return Unexpected::map(); }
    };
    return std::visit(Describe{}, value.storage());
}

Result<bool> BoolReader::read(const Value& v) const {
    if (const bool* b = v.if_bool()) {
        return *b;
    }
    return std::unexpected(invalid_type(describe(v), "a boolean"));
}

Result<std::string> StringReader::read(const Value& v) const {
    if (const std::string* s = v.if_string()) {
        return *s;
    }
    return std::unexpected(invalid_type(describe(v), "a string"));
}

// An unsigned integer above max, for example 4294967296 against the u32 max 4294967295, is an
// invalid value rather than an invalid type. Any signed integer is also an invalid value, and
// every other kind is an invalid type.
Result<std::uint64_t> read_unsigned(const Value& v, std::uint64_t max, std::string_view expected) {
    if (const std::uint64_t* u = v.if_unsigned()) {
        if (*u <= max) {
            return *u;
        }
        return std::unexpected(invalid_value(Unexpected::of(*u), expected));
    }
    if (const std::int64_t* i = v.if_signed()) {
        return std::unexpected(invalid_value(Unexpected::of(*i), expected));
    }
    return std::unexpected(invalid_type(describe(v), expected));
}

} // namespace zuvo::json

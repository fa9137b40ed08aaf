#include "common/json/record.hpp"

#include "common/json/reader.hpp"

namespace zuvo::json {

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

Result<Value> parse_value(std::string_view text) {
    Parser p(text);
    auto value = p.read_any();
    if (!value) {
        return value;
    }
    if (auto end = p.end(); !end) {
        return std::unexpected(std::move(end.error()));
    }
    return value;
}

bool is_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            low = b == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            high = b == 0xED ? 0x9F : 0xBF; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        } else {
            return false;
        }
        if (i + length > bytes.size()) {
            return false;
        }
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < low || second > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (next < 0x80 || next > 0xBF) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

} // namespace zuvo::json

#pragma once

// Entry points of the strict JSON reader.
//
//   read<T>(text)          one JSON value of type T filling the whole text (whitespace aside);
//                          faults carry " at line {} column {}" in Error::text()
//   read<T>(text, reader)  the same with an explicit field reader (record.hpp)
//   parse_value(text)      the text as a Value tree (objects sorted by key, last repeat kept)
//   read_value<T>(value)   T from an already parsed tree; faults carry no position
//
// Types: see record.hpp (records, bool, strings, unsigned integers, optionals, vectors).

#include "common/json/error.hpp"
#include "common/json/parser.hpp"
#include "common/json/record.hpp"
#include "common/json/value.hpp"

#include <string_view>

namespace zuvo::json {

template <class T, FieldReader R>
requires std::is_same_v<typename R::value_type, T> Result<T>
read(std::string_view text, const R& reader, ReadOptions options = {}) {
    Parser p(text, options);
    auto value = reader.read(p);
    if (!value) {
        return value;
    }
    if (auto end = p.end(); !end) {
        return std::unexpected(std::move(end.error()));
    }
    return value;
}

template <class T> Result<T> read(std::string_view text, ReadOptions options = {}) {
    return read<T>(text, reader_for<T>(), options);
}

template <class T, FieldReader R>
requires std::is_same_v<typename R::value_type, T> Result<T> read_value(const Value& value,
                                                                        const R& reader) {
    return reader.read(value);
}

template <class T> Result<T> read_value(const Value& value) {
    return reader_for<T>().read(value);
}

Result<Value> parse_value(std::string_view text);

// Whether the bytes are well-formed UTF-8 (for readers that take a file as text).
bool is_utf8(std::string_view bytes);

} // namespace zuvo::json

#pragma once

// Entry points of the strict JSON reader.
//
//   read<T>(text)              one JSON value of type T filling the whole text (whitespace
//                              aside); Error::text() carries " at line {} column {}"
//   read<T>(text, options)     ReadOptions{SkipDepth::counted} makes the 127-level nesting
//                              limit count the values of skipped unknown keys too
//   read<T>(text, reader)      with an explicit field reader (record.hpp)
//   parse_value(text)          the text as a Value tree (objects sorted by key bytes, the last
//                              of repeated keys kept)
//   read_value<T>(value)       T from an already parsed tree; same messages, no position
//
// T is a record with a json_record description (record.hpp), bool, std::string, an unsigned
// integer, std::optional or std::vector of those. A list of records is read as
// read<std::vector<Provider>>(text), or as a std::vector field of a record.
//
//     auto config = json::read<SpeedtestConfig>(text);
//     if (!config) {
//         return std::unexpected(fmt::format("Invalid config: {}", config.error().text()));
//     }
//
//     const json::Value* port = args.find("port");             // args from parse_value()
//     auto p = json::read_value<std::uint16_t>(*port);
//     // p.error().text() == "invalid value: integer `70000`, expected u16"

#include "common/json/error.hpp"
#include "common/json/parser.hpp"
#include "common/json/record.hpp"
#include "common/json/utf8.hpp"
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

} // namespace zuvo::json

#pragma once

// Faults of the JSON reader: a message in the reader's wording and, for text input, the
// position where the fault was found.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zuvo::json {

struct Error {
    std::string message;
    // Line counted from 1 and column in bytes from the start of that line; line 0 means no
    // position (faults found in a parsed tree, or not yet placed).
    std::size_t line = 0;
    std::size_t column = 0;

    bool has_position() const { return line != 0; }
    // The message, followed by " at line {} column {}" when a position is known.
    std::string text() const;

    friend bool operator==(const Error&, const Error&) = default;
};

template <class T> using Result = std::expected<T, Error>;

// A value met where another kind was wanted, described as in the messages
// "invalid type: {}, expected {}" and "invalid value: {}, expected {}".
struct Unexpected {
    enum class Kind {
        null,
        boolean,
        unsigned_integer,
        signed_integer,
        floating_point,
        string,
        sequence,
        map
    };
    Kind kind = Kind::null;
    bool boolean = false;
    std::uint64_t unsigned_integer = 0;
    std::int64_t signed_integer = 0;
    double floating_point = 0;
    std::string_view string;

    static Unexpected null() { return {}; }
    static Unexpected of(bool b) {
        Unexpected u;
        u.kind = Kind::boolean;
        u.boolean = b;
        return u;
    }
    static Unexpected of(std::uint64_t i) {
        Unexpected u;
        u.kind = Kind::unsigned_integer;
        u.unsigned_integer = i;
        return u;
    }
    static Unexpected of(std::int64_t i) {
        Unexpected u;
        u.kind = Kind::signed_integer;
        u.signed_integer = i;
        return u;
    }
    static Unexpected of(double f) {
        Unexpected u;
        u.kind = Kind::floating_point;
        u.floating_point = f;
        return u;
    }
    static Unexpected of(std::string_view s) {
        Unexpected u;
        u.kind = Kind::string;
        u.string = s;
        return u;
    }
    static Unexpected sequence() {
        Unexpected u;
        u.kind = Kind::sequence;
        return u;
    }
    static Unexpected map() {
        Unexpected u;
        u.kind = Kind::map;
        return u;
    }

    // "null", "boolean `true`", "integer `5`", "floating point `3.0`", "string \"text\"",
    // "sequence", "map".
    std::string display() const;
};

// Record and value faults; they carry no position until the reader places them.
Error invalid_type(const Unexpected& found, std::string_view expected);
Error invalid_value(const Unexpected& found, std::string_view expected);
Error invalid_length(std::size_t length, std::string_view expected);
Error missing_field(std::string_view name);
Error duplicate_field(std::string_view name);
Error custom_error(std::string message);

} // namespace zuvo::json

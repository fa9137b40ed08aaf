#pragma once

// The strict pull parser under every reader: RFC 8259 over UTF-8 bytes, with the messages and
// byte positions of the reader's wording. Record readers (record.hpp) drive it; a custom field
// reader may use it directly. Every read first skips whitespace (space, tab, CR, LF).

#include "common/json/error.hpp"
#include "common/json/value.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zuvo::json {

// How values under keys that a record does not know are skipped. `unlimited` skips them at any
// depth; `counted` counts their arrays and objects against the nesting limit like any other.
enum class SkipDepth { unlimited, counted };

struct ReadOptions {
    SkipDepth skip_depth = SkipDepth::unlimited;
};

// A number as the parser reads it: integers in u64 or (negative) i64, anything else double.
using Number = std::variant<std::uint64_t, std::int64_t, double>;

Unexpected describe(const Number& n);

class Parser {
  public:
    // Arrays and objects may nest 127 levels deep; one on the 128th level is refused.
    static constexpr int max_depth = 127;

    explicit Parser(std::string_view input, ReadOptions options = {});

    // Skips whitespace and shows the next byte without taking it; none at the end.
    std::optional<char> peek_after_whitespace();
    void eat() { ++index_; }

    // Faults placed at the current index, or just after the byte being looked at.
    Error error(std::string_view message) const;
    Error peek_error(std::string_view message) const;
    // Places a fault that has no position yet at the current index.
    Error place(Error e) const;

    // Typed reads. A wrong kind of value is taken whole and reported as
    // "invalid type: {}, expected {}" with `expected`.
    Result<bool> read_bool(std::string_view expected = "a boolean");
    Result<std::string> read_string(std::string_view expected = "a string");
    Result<Number> read_number(std::string_view expected);
    // Reads an unsigned integer up to `max`; `expected` is "u16", "u32" or "u64".
    Result<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view expected);
    // Takes a literal null when one comes and answers true; otherwise takes nothing.
    Result<bool> read_null();

    // Arrays and objects. begin_* takes the opening bracket (entering one nesting level) or
    // reports the wrong kind with `expected`; leave() must follow every successful begin_*.
    Result<void> begin_array(std::string_view expected);
    Result<void> begin_object(std::string_view expected);
    void leave() {
        ++remaining_depth_;
        first_.pop_back();
    }
    // Inside an array or object that begin_* opened: before each element, true when one
    // follows, false at the closing bracket (not taken).
    Result<bool> next_element();
    // Before each member: its key, or none at the closing brace (not taken).
    Result<std::optional<std::string>> next_key();
    // Takes the colon after a key.
    Result<void> colon();
    // Take the closing bracket; anything else is a fault.
    Result<void> end_array();
    Result<void> end_object();

    // Reads any well-formed value and drops it.
    Result<void> skip_value();
    // Reads any well-formed value as a tree (objects sorted by key, the last repeat kept).
    Result<Value> read_any();
    // Nothing but whitespace may follow the top-level value.
    Result<void> end();

    // The byte offset of the next unread byte.
    std::size_t index() const { return index_; }

  private:
    struct Position {
        std::size_t line;
        std::size_t column;
    };
    Position position_of(std::size_t index) const;
    std::optional<char> peek() const;
    // Takes the next byte; none at the end.
    std::optional<char> take();
    // Skips whitespace and shows the next byte, or fails with "EOF while parsing a value".
    Result<char> peek_value();
    // Takes `bytes` one by one, failing with `at_end` or `mismatch` at the first that is not
    // there.
    Result<void> expect_bytes(std::string_view bytes, std::string_view at_end,
                              std::string_view mismatch);
    // Takes the literal null, true or false that begins with `first`.
    Result<void> take_literal(char first);
    Result<void> enter();
    Result<void> begin(char open, std::string_view expected);
    // Before each item: true when one follows, false at `close` (not taken).
    Result<bool> next_item(char close, std::string_view at_end, std::string_view separator);
    bool exponent_follows() const;
    // Takes a run of digits and answers its length.
    std::size_t skip_digits();
    Result<Number> parse_integer(bool positive);
    Result<Number> parse_number(bool positive, std::uint64_t significand);
    Result<double> parse_long_integer(bool positive, std::uint64_t significand);
    Result<double> parse_decimal(bool positive, std::uint64_t significand, int exponent);
    Result<double> parse_exponent(bool positive, std::uint64_t significand, int exponent);
    Result<double> parse_exponent_overflow(bool positive, bool zero_significand, bool positive_exp);
    // An exponent when one follows, else the value of significand and exponent.
    Result<double> finish_number(bool positive, std::uint64_t significand, int exponent);
    Result<double> from_parts(bool positive, std::uint64_t significand, int exponent);
    // The rest of a string after its opening quote, decoded into `kept`; with no `kept` the
    // string is dropped and its surrogates go unchecked.
    Result<void> string_body(std::string* kept);
    Result<void> escape(std::string* kept);
    Result<std::uint16_t> decode_hex_escape();
    // A member's key at the next byte.
    Result<void> key(std::string* kept);
    Result<void> ignore_integer();
    Result<void> ignore_decimal();
    Result<void> ignore_exponent();
    Error peek_invalid_type(std::string_view expected);

    std::string_view input_;
    std::size_t index_ = 0;
    int remaining_depth_ = max_depth + 1;
    ReadOptions options_;
    std::vector<bool> first_;
    std::vector<char> skip_stack_;
};

} // namespace zuvo::json

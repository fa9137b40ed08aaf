/*
 * Reads JSON text in one forward pass over a string_view, moving a byte index. Low-level steps
 * (literals, numbers, strings, separators) sit under pull-style reads that callers use in order:
 * begin_array or begin_object, then next_element or next_key and colon with a typed read for each
 * item, then leave and end_array or end_object, and end after the top value. remaining_depth_
 * bounds nesting, and first_ records for each open container whether its first item is still
 * pending. skip_value checks a value and drops it; read_any builds a Value tree.
 */
#include "common/json/parser.hpp"

#include "common/json/utf8.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace zuvo::json {
namespace {

constexpr std::string_view eof_value = "EOF while parsing a value";
constexpr std::string_view eof_list = "EOF while parsing a list";
constexpr std::string_view eof_object = "EOF while parsing an object";
constexpr std::string_view eof_string = "EOF while parsing a string";
constexpr std::string_view expected_value = "expected value";
constexpr std::string_view invalid_number = "invalid number";
constexpr std::string_view out_of_range = "number out of range";
constexpr std::string_view invalid_escape = "invalid escape";
constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view lone_surrogate = "lone leading surrogate in hex escape";
constexpr std::string_view end_of_hex_escape = "unexpected end of hex escape";

bool is_whitespace(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
// Bytes that end a run of plain string content.
bool ends_run(char c) {
    // Bytes 0x80 and above count as content, so UTF-8 passes through the scan and a kept string is
    // checked as a whole when it closes.
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
}

// Whether a * 10 + b overflows max.
template <class T> bool overflows(T a, T b, T max) {
    // For the u64 maximum, max / 10 is 1844674407370955161 and max % 10 is 5. That value of a
    // overflows with b = 6 but not with b = 5, and any larger a always overflows.
    return a >= max / 10 && (a > max / 10 || b > max % 10);
}

// Powers of ten as the nearest doubles, 1e0 to 1e308.
const std::array<double, 309>& powers_of_ten() {
    // Each entry is what strtod reads from the literal "1eN" rather than a product of repeated
    // multiplications. The static table is built once, on first use.
    static const std::array<double, 309> table = [] {
        std::array<double, 309> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            const std::string literal = "1e" + std::to_string(i);
            t[i] = std::strtod(literal.c_str(), nullptr);
        }
        return t;
    }();
    return table;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Emits 1 to 4 bytes. The callers here pass non-surrogate escapes or combined pairs, which top out
// at U+10FFFF.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

Value to_value(const Number& n) {
    return std::visit([](auto v) { return Value(v); }, n);
}

// Lifts a double into the Number variant and forwards a fault unchanged.
Result<Number> as_number(Result<double> f) {
    if (!f) {
        return std::unexpected(std::move(f.error()));
    }
    return *f;
}

// The byte that a short escape (\" \\ \/ \b \f \n \r \t) stands for; none for other letters.
std::optional<char> short_escape(char letter) {
    switch (letter) {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case '/':
        return '/';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return std::nullopt;
    }
}

// Reads an array or an object between its brackets: `read_item` takes the next element or
// member and answers false at the closing bracket. The nesting level is left either way.
template <class ReadItem> Result<void> read_items(Parser& parser, char open, ReadItem read_item) {
    const bool object = open == '{';
    if (auto e = object ? parser.begin_object({}) : parser.begin_array({}); !e) {
        return e;
    }
    Result<void> status;
    for (;;) {
        auto more = read_item();
        if (!more) {
            status = std::unexpected(std::move(more.error()));
            break;
        }
        if (!*more) {
            break;
        }
    }
    // leave runs whether or not an item failed, so depth and first_ are restored before any fault
    // returns. The closing bracket is checked only on success.
    parser.leave();
    if (!status) {
        return status;
    }
    return object ? parser.end_object() : parser.end_array();
}

} // namespace

// The alternative held picks the Unexpected::of overload, so an i64 is described as a signed
// integer and a double as floating point.
Unexpected describe(const Number& n) {
    return std::visit([](auto v) { return Unexpected::of(v); }, n);
}

Parser::Parser(std::string_view input, ReadOptions options) : input_(input), options_(options) {}

Parser::Position Parser::position_of(std::size_t index) const {
    const std::string_view head = input_.substr(0, index);
    const auto newline = head.rfind('\n');
    const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
    const auto lines =
        std::count(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
    return {static_cast<std::size_t>(lines) + 1, index - line_start};
}

// Used after the offending byte was taken, so index_ equals that byte's 1-based column.
Error Parser::error(std::string_view message) const {
    const Position p = position_of(index_);
    return {std::string(message), p.line, p.column};
}

// Used while the offending byte is only peeked, so adding one gives the same 1-based column as
// error does after a take. At end of input the clamp names the last byte.
Error Parser::peek_error(std::string_view message) const {
    const Position p = position_of(std::min(input_.size(), index_ + 1));
    return {std::string(message), p.line, p.column};
}

// Gives a position-less record fault the current index. A fault that already has a line keeps it.
Error Parser::place(Error e) const {
    if (!e.has_position()) {
        const Position p = position_of(index_);
        e.line = p.line;
        e.column = p.column;
    }
    return e;
}

std::optional<char> Parser::peek() const {
    if (index_ < input_.size()) {
        return input_[index_];
    }
    return std::nullopt;
}

std::optional<char> Parser::take() {
    if (index_ < input_.size()) {
        return input_[index_++];
    }
    return std::nullopt;
}

// Eats whitespace as a side effect, so later positions lie past it.
std::optional<char> Parser::peek_after_whitespace() {
    while (index_ < input_.size() && is_whitespace(input_[index_])) {
        ++index_;
    }
    return peek();
}

Result<char> Parser::peek_value() {
    if (const auto c = peek_after_whitespace()) {
        return *c;
    }
    return std::unexpected(peek_error(eof_value));
}

// Running out gives at_end and a differing byte gives mismatch, both placed at the last byte
// taken.
Result<void> Parser::expect_bytes(std::string_view bytes, std::string_view at_end,
                                  std::string_view mismatch) {
    for (char expected : bytes) {
        const auto c = take();
        if (!c) {
            return std::unexpected(error(at_end));
        }
        if (*c != expected) {
            return std::unexpected(error(mismatch));
        }
    }
    return {};
}

// The first letter was only peeked, so it is eaten here. "nul" fails with the EOF fault and "nulx"
// with expected ident. Any letter other than n or t is matched as false.
Result<void> Parser::take_literal(char first) {
    eat();
    return expect_bytes(first == 'n'   ? "ull"
                        : first == 't' ? "rue"
                                       : "alse",
                        eof_value, "expected ident");
}

// Refuses while only one level remains, so the counter never reaches zero. Callers have not yet
// eaten the bracket, so the fault points at it. Each success pushes a pending-first flag for the
// new container.
Result<void> Parser::enter() {
    if (remaining_depth_ - 1 == 0) {
        return std::unexpected(peek_error("recursion limit exceeded"));
    }
    --remaining_depth_;
    first_.push_back(true);
    return {};
}

// ---- numbers ----

bool Parser::exponent_follows() const {
    const char c = peek().value_or('\0');
    return c == 'e' || c == 'E';
}

// The count returned is used by parse_long_integer as a decimal exponent.
std::size_t Parser::skip_digits() {
    const std::size_t start = index_;
    while (index_ < input_.size() && is_digit(input_[index_])) {
        ++index_;
    }
    return index_ - start;
}

// The sign has already been consumed. Digits accumulate in a u64 until the next one would
// overflow; from there on the literal becomes a double.
Result<Number> Parser::parse_integer(bool positive) {
    const auto first = take();
    if (!first) {
        return std::unexpected(error(eof_value));
    }
    if (*first == '0') {
        // Only one leading zero.
        if (is_digit(peek().value_or('\0'))) {
            // "01" fails here, at column 2.
            return std::unexpected(peek_error(invalid_number));
        }
        return parse_number(positive, 0);
    }
    if (*first < '1' || *first > '9') {
        return std::unexpected(error(invalid_number));
    }
    std::uint64_t significand = static_cast<std::uint64_t>(*first - '0');
    for (;;) {
        const char c = peek().value_or('\0');
        if (!is_digit(c)) {
            return parse_number(positive, significand);
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
            // Beyond u64 the literal is read as a double.
            return as_number(parse_long_integer(positive, significand));
        }
        eat();
        significand = significand * 10 + digit;
    }
}

Result<Number> Parser::parse_number(bool positive, std::uint64_t significand) {
    if (peek() == '.') {
        return as_number(parse_decimal(positive, significand, 0));
    }
    if (exponent_follows()) {
        return as_number(parse_exponent(positive, significand, 0));
    }
    if (positive) {
        return significand;
    }
    // The negation wraps in u64 and converts modulo 2^64. -9223372036854775808 yields the i64
    // minimum and stays an integer, while -9223372036854775809 wraps to a positive value and -0 to
    // zero, so both become doubles.
    const auto negated = static_cast<std::int64_t>(0 - significand);
    // -0 and values below i64 become doubles.
    if (negated >= 0) {
        return -static_cast<double>(significand);
    }
    return negated;
}

// For 18446744073709551616, the scan stops at the final 6 with significand 1844674407370955161.
// skip_digits counts one digit, so the value is that significand times 10^1.
Result<double> Parser::parse_long_integer(bool positive, std::uint64_t significand) {
    // The digits that do not fit only scale the value.
    const int exponent = static_cast<int>(skip_digits());
    if (peek() == '.') {
        return parse_decimal(positive, significand, exponent);
    }
    return finish_number(positive, significand, exponent);
}

// Each digit after the point multiplies the significand by 10 and lowers the exponent by one, so
// 1.25 ends with significand 125 and exponent -2.
Result<double> Parser::parse_decimal(bool positive, std::uint64_t significand,
                                     int exponent_before_point) {
    eat();
    int exponent_after_point = 0;
    for (char c = peek().value_or('\0'); is_digit(c); c = peek().value_or('\0')) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
            // Digits that no longer fit are dropped.
            skip_digits();
            return finish_number(positive, significand,
                                 exponent_before_point + exponent_after_point);
        }
        eat();
        significand = significand * 10 + digit;
        --exponent_after_point;
    }
    // At least one digit must follow the decimal point.
    if (exponent_after_point == 0) {
        // "1." at end of input reports EOF while parsing a value, and "1.x" reports invalid
        // number.
        return std::unexpected(peek_error(peek() ? invalid_number : eof_value));
    }
    return finish_number(positive, significand, exponent_before_point + exponent_after_point);
}

// starting holds the exponent implied by fractional or dropped digits. For 1.5e3, starting is -1
// and exp 3, so from_parts gets 15 and 2. The sum is computed in long long and clamped to int.
Result<double> Parser::parse_exponent(bool positive, std::uint64_t significand, int starting) {
    eat();
    bool positive_exp = true;
    if (const char sign = peek().value_or('\0'); sign == '+') {
        eat();
    } else if (sign == '-') {
        eat();
        positive_exp = false;
    }
    const auto first = take();
    if (!first) {
        return std::unexpected(error(eof_value));
    }
    if (!is_digit(*first)) {
        return std::unexpected(error(invalid_number));
    }
    int exp = *first - '0';
    for (char c = peek().value_or('\0'); is_digit(c); c = peek().value_or('\0')) {
        eat();
        const int digit = c - '0';
        // The digit that overflows has already been eaten; parse_exponent_overflow skips the rest.
        if (overflows(exp, digit, std::numeric_limits<int>::max())) {
            return parse_exponent_overflow(positive, significand == 0, positive_exp);
        }
        exp = exp * 10 + digit;
    }
    const long long final_exp = positive_exp ? static_cast<long long>(starting) + exp
                                             : static_cast<long long>(starting) - exp;
    const long long clamped = std::clamp<long long>(final_exp, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max());
    return from_parts(positive, significand, static_cast<int>(clamped));
}

// 1e99999999999 is out of range, while 1e-99999999999 and 0e99999999999 read as zero with the
// literal's sign.
Result<double> Parser::parse_exponent_overflow(bool positive, bool zero_significand,
                                               bool positive_exp) {
    // A huge positive exponent would be infinite; a huge negative one is zero.
    if (!zero_significand && positive_exp) {
        return std::unexpected(error(out_of_range));
    }
    skip_digits();
    return positive ? 0.0 : -0.0;
}

Result<double> Parser::finish_number(bool positive, std::uint64_t significand, int exponent) {
    if (exponent_follows()) {
        return parse_exponent(positive, significand, exponent);
    }
    return from_parts(positive, significand, exponent);
}

// Scales the significand by one table power when the exponent is within 0..308. A larger negative
// exponent divides by 1e308 until the rest fits or the value is zero: 1e-400 becomes 1e-308, is
// divided by 1e92 and underflows to 0. A larger positive exponent with a nonzero value, or an
// infinite product, is out of range.
Result<double> Parser::from_parts(bool positive, std::uint64_t significand, int exponent) {
    const auto& pow10 = powers_of_ten();
    double f = static_cast<double>(significand);
    for (;;) {
        const long long magnitude = exponent < 0 ? -static_cast<long long>(exponent) : exponent;
        if (magnitude < static_cast<long long>(pow10.size())) {
            const double pow = pow10[static_cast<std::size_t>(magnitude)];
            if (exponent >= 0) {
                f *= pow;
                if (std::isinf(f)) {
                    return std::unexpected(error(out_of_range));
                }
            } else {
                f /= pow;
            }
            break;
        }
        if (f == 0) {
            break;
        }
        if (exponent >= 0) {
            return std::unexpected(error(out_of_range));
        }
        f /= 1e308;
        exponent += 308;
    }
    return positive ? f : -f;
}

// ---- strings ----

Result<std::uint16_t> Parser::decode_hex_escape() {
    // With fewer than four bytes left, the index jumps to the end so the EOF fault is placed
    // there.
    if (input_.size() - index_ < 4) {
        index_ = input_.size();
        return std::unexpected(error(eof_string));
    }
    int n = 0;
    bool valid = true;
    for (int i = 0; i < 4; ++i) {
        const int v = hex_value(input_[index_ + static_cast<std::size_t>(i)]);
        valid = valid && v >= 0;
        n = (n << 4) | (v & 0xF);
    }
    // All four bytes are consumed even when one is not hex, so invalid escape is placed after
    // them. Masking the -1 of a bad digit only keeps n harmless, and n is discarded in that case.
    index_ += 4;
    if (!valid) {
        return std::unexpected(error(invalid_escape));
    }
    return static_cast<std::uint16_t>(n);
}

// kept is null when the string is being dropped. Escape letters and hex digits are still checked,
// but surrogate pairing is enforced only for kept text.
Result<void> Parser::escape(std::string* kept) {
    const auto letter = take();
    if (!letter) {
        return std::unexpected(error(eof_string));
    }
    if (const auto decoded = short_escape(*letter)) {
        if (kept != nullptr) {
            kept->push_back(*decoded);
        }
        return {};
    }
    if (*letter != 'u') {
        return std::unexpected(error(invalid_escape));
    }
    auto n = decode_hex_escape();
    if (!n) {
        return std::unexpected(std::move(n.error()));
    }
    if (kept == nullptr) {
        return {};
    }
    // A trailing surrogate on its own is refused.
    if (*n >= 0xDC00 && *n <= 0xDFFF) {
        return std::unexpected(error(lone_surrogate));
    }
    if (*n < 0xD800 || *n > 0xDBFF) {
        append_utf8(*kept, *n);
        return {};
    }
    // A leading surrogate must be followed by an escaped trailing one.
    if (auto e = expect_bytes("\\u", eof_string, end_of_hex_escape); !e) {
        return e;
    }
    auto n2 = decode_hex_escape();
    if (!n2) {
        return std::unexpected(std::move(n2.error()));
    }
    if (*n2 < 0xDC00 || *n2 > 0xDFFF) {
        return std::unexpected(error(lone_surrogate));
    }
    append_utf8(*kept, (((static_cast<char32_t>(*n) - 0xD800) << 10) |
                        (static_cast<char32_t>(*n2) - 0xDC00)) +
                           0x10000);
    return {};
}

// Called after the opening quote. Each plain run is copied with one append, and escapes are
// decoded in between. A kept string is UTF-8 checked once, at the closing quote, covering raw
// bytes and decoded escapes together; a dropped string gets no such check.
Result<void> Parser::string_body(std::string* kept) {
    std::size_t start = index_;
    for (;;) {
        while (index_ < input_.size() && !ends_run(input_[index_])) {
            ++index_;
        }
        if (index_ == input_.size()) {
            return std::unexpected(error(eof_string));
        }
        const char c = input_[index_];
        if (c != '"' && c != '\\') {
            // A kept string places this fault after the byte, a dropped one at it.
            if (kept != nullptr) {
                ++index_;
            }
            return std::unexpected(error(control_character));
        }
        if (kept != nullptr) {
            kept->append(input_, start, index_ - start);
        }
        ++index_;
        if (c == '"') {
            if (kept != nullptr && !is_utf8(*kept)) {
                return std::unexpected(error("invalid unicode code point"));
            }
            return {};
        }
        if (auto e = escape(kept); !e) {
            return e;
        }
        start = index_;
    }
}

// A non-string key is reported at the byte found there.
Result<void> Parser::key(std::string* kept) {
    if (peek() != '"') {
        return std::unexpected(peek_error("key must be a string"));
    }
    eat();
    return string_body(kept);
}

// ---- typed reads ----

Error Parser::peek_invalid_type(std::string_view expected) {
    const char c = peek().value_or('\0');
    Error e;
    if (c == 'n' || c == 't' || c == 'f') {
        if (auto r = take_literal(c); !r) {
            return std::move(r.error());
        }
        e = invalid_type(c == 'n' ? Unexpected::null() : Unexpected::of(c == 't'), expected);
    } else if (c == '-' || is_digit(c)) {
        if (c == '-') {
            eat();
        }
        auto n = parse_integer(c != '-');
        if (!n) {
            return std::move(n.error());
        }
        e = invalid_type(describe(*n), expected);
    } else if (c == '"') {
        eat();
        std::string s;
        if (auto r = string_body(&s); !r) {
            return std::move(r.error());
        }
        e = invalid_type(Unexpected::of(std::string_view(s)), expected);
    } else if (c == '[') {
        e = invalid_type(Unexpected::sequence(), expected);
    } else if (c == '{') {
        e = invalid_type(Unexpected::map(), expected);
    } else {
        return peek_error(expected_value);
    }
    return place(std::move(e));
}

// Any other value is refused with its type described. read_any calls this with the default
// expected text.
Result<bool> Parser::read_bool(std::string_view expected) {
    const auto c = peek_value();
    if (!c) {
        return std::unexpected(c.error());
    }
    if (*c == 't' || *c == 'f') {
        if (auto r = take_literal(*c); !r) {
            return std::unexpected(std::move(r.error()));
        }
        return *c == 't';
    }
    return std::unexpected(peek_invalid_type(expected));
}

Result<std::string> Parser::read_string(std::string_view expected) {
    const auto c = peek_value();
    if (!c) {
        return std::unexpected(c.error());
    }
    if (*c != '"') {
        return std::unexpected(peek_invalid_type(expected));
    }
    eat();
    std::string s;
    if (auto r = string_body(&s); !r) {
        return std::unexpected(std::move(r.error()));
    }
    return s;
}

Result<Number> Parser::read_number(std::string_view expected) {
    const auto c = peek_value();
    if (!c) {
        return std::unexpected(c.error());
    }
    if (*c == '-') {
        eat();
        return parse_integer(false);
    }
    if (is_digit(*c)) {
        return parse_integer(true);
    }
    return std::unexpected(peek_invalid_type(expected));
}

// Accepts only non-negative integers up to max, placing any fault after the number. With max 255:
// 300 is an invalid value, integer 300; -1 is an invalid value, integer -1; 1.5 and -0, which read
// as doubles, are an invalid type, floating point.
Result<std::uint64_t> Parser::read_unsigned(std::uint64_t max, std::string_view expected) {
    auto n = read_number(expected);
    if (!n) {
        return std::unexpected(std::move(n.error()));
    }
    if (const auto* u = std::get_if<std::uint64_t>(&*n)) {
        if (*u <= max) {
            return *u;
        }
        return std::unexpected(place(invalid_value(Unexpected::of(*u), expected)));
    }
    if (const auto* i = std::get_if<std::int64_t>(&*n)) {
        return std::unexpected(place(invalid_value(Unexpected::of(*i), expected)));
    }
    return std::unexpected(place(invalid_type(describe(*n), expected)));
}

// Answers false when the next value does not start with n, consuming only whitespace, so the
// caller can read it as something else. A value starting with n that is not null is a fault.
Result<bool> Parser::read_null() {
    if (peek_after_whitespace() != 'n') {
        return false;
    }
    if (auto r = take_literal('n'); !r) {
        return std::unexpected(std::move(r.error()));
    }
    return true;
}

// ---- arrays and objects ----

Result<void> Parser::begin(char open, std::string_view expected) {
    const auto c = peek_value();
    if (!c) {
        return std::unexpected(c.error());
    }
    if (*c != open) {
        return std::unexpected(peek_invalid_type(expected));
    }
    // The depth check runs before the bracket is eaten, so a recursion fault points at the bracket
    // itself.
    if (auto e = enter(); !e) {
        return e;
    }
    eat();
    return {};
}

Result<void> Parser::begin_array(std::string_view expected) {
    return begin('[', expected);
}

Result<void> Parser::begin_object(std::string_view expected) {
    return begin('{', expected);
}

// Called before each item. Returns false at the closing bracket without eating it, leaving it to
// end_array or end_object. The first item needs no comma and later ones need one: [1 2] fails with
// the separator fault at the 2, and [1,] with trailing comma at the bracket.
Result<bool> Parser::next_item(char close, std::string_view at_end, std::string_view separator) {
    auto c = peek_after_whitespace();
    if (!c) {
        return std::unexpected(peek_error(at_end));
    }
    if (*c == close) {
        return false;
    }
    if (*c == ',' && !first_.back()) {
        eat();
        c = peek_after_whitespace();
    } else if (first_.back()) {
        first_.back() = false;
    } else {
        return std::unexpected(peek_error(separator));
    }
    if (!c) {
        return std::unexpected(peek_error(eof_value));
    }
    if (*c == close) {
        return std::unexpected(peek_error("trailing comma"));
    }
    return true;
}

Result<bool> Parser::next_element() {
    return next_item(']', eof_list, "expected `,` or `]`");
}

// Answers nullopt at the closing brace; otherwise returns the key and leaves the colon to colon().
Result<std::optional<std::string>> Parser::next_key() {
    const auto more = next_item('}', eof_object, "expected `,` or `}`");
    if (!more) {
        return std::unexpected(more.error());
    }
    if (!*more) {
        return std::nullopt;
    }
    std::string name;
    if (auto r = key(&name); !r) {
        return std::unexpected(std::move(r.error()));
    }
    return name;
}

Result<void> Parser::colon() {
    const auto c = peek_after_whitespace();
    if (!c) {
        return std::unexpected(peek_error(eof_object));
    }
    if (*c != ':') {
        return std::unexpected(peek_error("expected `:`"));
    }
    eat();
    return {};
}

// Usually meets the bracket at which next_element stopped. When a caller stops reading items
// early, an extra comma followed by ] gives trailing comma, and any other further content gives
// trailing characters.
Result<void> Parser::end_array() {
    const auto c = peek_after_whitespace();
    if (!c) {
        return std::unexpected(peek_error(eof_list));
    }
    if (*c == ']') {
        eat();
        return {};
    }
    if (*c == ',') {
        eat();
        const bool closes = peek_after_whitespace() == ']';
        return std::unexpected(peek_error(closes ? "trailing comma" : "trailing characters"));
    }
    return std::unexpected(peek_error("trailing characters"));
}

// Unlike end_array, a comma here is reported without being eaten.
Result<void> Parser::end_object() {
    const auto c = peek_after_whitespace();
    if (!c) {
        return std::unexpected(peek_error(eof_object));
    }
    if (*c == '}') {
        eat();
        return {};
    }
    return std::unexpected(peek_error(*c == ',' ? "trailing comma" : "trailing characters"));
}

// Only whitespace may follow the top-level value.
Result<void> Parser::end() {
    if (peek_after_whitespace()) {
        return std::unexpected(peek_error("trailing characters"));
    }
    return {};
}

// ---- dropping and tree reading ----

Result<void> Parser::ignore_integer() {
    // Follows the same grammar as parse_integer but builds no value, so no range check applies:
    // 1e999 is skipped, while reading it fails as out of range.
    const char first = take().value_or('\0');
    if (first == '0') {
        if (is_digit(peek().value_or('\0'))) {
            return std::unexpected(peek_error(invalid_number));
        }
    } else if (first >= '1' && first <= '9') {
        skip_digits();
    } else {
        return std::unexpected(error(invalid_number));
    }
    if (peek() == '.') {
        return ignore_decimal();
    }
    if (exponent_follows()) {
        return ignore_exponent();
    }
    return {};
}

Result<void> Parser::ignore_decimal() {
    eat();
    if (skip_digits() == 0) {
        return std::unexpected(peek_error(invalid_number));
    }
    if (exponent_follows()) {
        return ignore_exponent();
    }
    return {};
}

Result<void> Parser::ignore_exponent() {
    eat();
    if (const char c = peek().value_or('\0'); c == '+' || c == '-') {
        eat();
    }
    if (!is_digit(take().value_or('\0'))) {
        return std::unexpected(error(invalid_number));
    }
    skip_digits();
    return {};
}

// enclosing is the container of the value just finished, while that container is not on the stack.
// skip_stack_ holds the containers around the current one, so closing a bracket while the stack is
// empty closes the outermost and ends the walk. open counts the brackets currently open, for the
// depth check.
Result<void> Parser::skip_value() {
    // Iterative, with the open brackets on a stack of our own, so that depth costs no call stack.
    skip_stack_.clear();
    std::optional<char> enclosing;
    int open = 0;
    for (;;) {
        const auto c = peek_value();
        if (!c) {
            return std::unexpected(c.error());
        }
        std::optional<char> frame;
        switch (*c) {
        case 'n':
        case 't':
        case 'f':
            if (auto r = take_literal(*c); !r) {
                return r;
            }
            break;
        case '-':
            eat();
            if (auto r = ignore_integer(); !r) {
                return r;
            }
            break;
        case '"':
            eat();
            if (auto r = string_body(nullptr); !r) {
                return r;
            }
            break;
        case '[':
        case '{':
            // Keeps the same bound as enter. With remaining_depth_ 3, two brackets open and the
            // third is refused. In unlimited mode nesting costs only stack memory.
            if (options_.skip_depth == SkipDepth::counted && remaining_depth_ - open - 1 <= 0) {
                return std::unexpected(peek_error("recursion limit exceeded"));
            }
            // Opening inside another container pushes the outer one, which until now was held only
            // in enclosing.
            if (enclosing) {
                skip_stack_.push_back(*enclosing);
                enclosing.reset();
            }
            eat();
            ++open;
            frame = *c;
            break;
        default:
            if (is_digit(*c)) {
                if (auto r = ignore_integer(); !r) {
                    return r;
                }
                break;
            }
            return std::unexpected(peek_error(expected_value));
        }

        // A freshly opened container is followed by its closing bracket or its first value, so no
        // comma is accepted yet.
        bool accept_comma = true;
        char current = 0;
        if (frame) {
            accept_comma = false;
            current = *frame;
        } else if (enclosing) {
            current = *enclosing;
            enclosing.reset();
        } else if (!skip_stack_.empty()) {
            current = skip_stack_.back();
            skip_stack_.pop_back();
        } else {
            return {};
        }

        // Eats closing brackets outward until a comma brings the next item or a fresh container's
        // first value is reached.
        for (;;) {
            const auto next = peek_after_whitespace();
            if (!next) {
                return std::unexpected(peek_error(current == '[' ? eof_list : eof_object));
            }
            if (*next == ',' && accept_comma) {
                eat();
                break;
            }
            const bool closes =
                (*next == ']' && current == '[') || (*next == '}' && current == '{');
            if (!closes) {
                if (accept_comma) {
                    return std::unexpected(
                        peek_error(current == '[' ? "expected `,` or `]`" : "expected `,` or `}`"));
                }
                break;
            }
            eat();
            --open;
            if (skip_stack_.empty()) {
                return {};
            }
            current = skip_stack_.back();
            skip_stack_.pop_back();
            accept_comma = true;
        }

        // Every object value is preceded by its key and a colon, dropped here.
        if (current == '{') {
            if (!peek_after_whitespace()) {
                return std::unexpected(peek_error(eof_object));
            }
            if (auto r = key(nullptr); !r) {
                return r;
            }
            if (auto r = colon(); !r) {
                return r;
            }
        }
        enclosing = current;
    }
}

// Builds the tree recursively. Each nested container passes through enter via read_items, so
// nesting is bounded by remaining_depth_.
Result<Value> Parser::read_any() {
    const auto c = peek_value();
    if (!c) {
        return std::unexpected(c.error());
    }
    switch (*c) {
    case 'n':
        if (auto r = take_literal('n'); !r) {
            return std::unexpected(std::move(r.error()));
        }
        return Value();
    case 't':
    case 'f':
        return read_bool();
    case '"': {
        auto s = read_string();
        if (!s) {
            return std::unexpected(std::move(s.error()));
        }
        return Value(std::move(*s));
    }
    case '[': {
        Array items;
        auto read = read_items(*this, '[', [&]() -> Result<bool> {
            auto more = next_element();
            if (!more || !*more) {
                return more;
            }
            auto item = read_any();
            if (!item) {
                return std::unexpected(std::move(item.error()));
            }
            items.push_back(std::move(*item));
            return true;
        });
        if (!read) {
            return std::unexpected(std::move(read.error()));
        }
        return Value(std::move(items));
    }
    case '{': {
        Object members;
        auto read = read_items(*this, '{', [&]() -> Result<bool> {
            auto name = next_key();
            if (!name) {
                return std::unexpected(std::move(name.error()));
            }
            if (!*name) {
                return false;
            }
            if (auto r = colon(); !r) {
                return std::unexpected(std::move(r.error()));
            }
            auto value = read_any();
            if (!value) {
                return std::unexpected(std::move(value.error()));
            }
            members.push_back({std::move(**name), std::move(*value)});
            return true;
        });
        if (!read) {
            return std::unexpected(std::move(read.error()));
        }
        // Sorted by key bytes; of repeated keys the last one stays.
        std::stable_sort(members.begin(), members.end(),
                         [](const Member& a, const Member& b) { return a.key < b.key; });
        // {"b":1,"a":2,"b":3} sorts stably to a:2, b:1, b:3, and the merge keeps a:2, b:3. Keys
        // compare as plain bytes.
        Object unique;
        unique.reserve(members.size());
        for (auto& m : members) {
            if (!unique.empty() && unique.back().key == m.key) {
                unique.back().value = std::move(m.value);
            } else {
                unique.push_back(std::move(m));
            }
        }
        return Value(std::move(unique));
    }
    default:
        if (*c == '-' || is_digit(*c)) {
            // Numbers keep the alternative they parsed to: u64 for non-negative integers, i64 for
            // negative ones, double otherwise.
            auto n = read_number({});
            if (!n) {
                return std::unexpected(std::move(n.error()));
            }
            return to_value(*n);
        }
        return std::unexpected(peek_error(expected_value));
    }
}

} // namespace zuvo::json

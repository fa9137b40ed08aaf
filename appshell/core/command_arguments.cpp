/*
 * Parses an invocation's JSON payload once, in the constructor, and records one of three outcomes:
 * an object body, the parser's reason the text is unreadable, or a flag for a byte payload. Every
 * typed getter fixes a reader and calls the read template. That template asks member() for the
 * value and wraps any reader fault through invalid_args, so all refusals share one format.
 * I32Reader and NumberReader supply the "i32" and "f64" conversions that the generic JSON readers
 * do not.
 */
#include "appshell/core/command_arguments.hpp"

#include "common/json/reader.hpp"

#include <fmt/format.h>
#include <limits>
#include <variant>

namespace appshell {

namespace json = zuvo::json;

json::Result<std::int32_t> I32Reader::read(const json::Value& v) const {
    constexpr std::int64_t min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t max = std::numeric_limits<std::int32_t>::max();
    if (const std::uint64_t* u = v.if_unsigned()) {
        // For example, 2147483647 converts, while 2147483648 is refused and the value appears in
        // the message.
        if (*u <= static_cast<std::uint64_t>(max)) {
            return static_cast<std::int32_t>(*u);
        }
        return std::unexpected(json::invalid_value(json::Unexpected::of(*u), "i32"));
    }
    if (const std::int64_t* i = v.if_signed()) {
        // For example, -2147483648 converts, while -2147483649 is refused with its value.
        if (*i >= min) {
            return static_cast<std::int32_t>(*i);
        }
        return std::unexpected(json::invalid_value(json::Unexpected::of(*i), "i32"));
    }
    // Strings, booleans, null, containers and values held as doubles (such as 1.5) end here as a
    // type fault, not a value fault.
    return std::unexpected(json::invalid_type(json::describe(v), "i32"));
}

// Integers are widened to double. Unsigned values above 2^53 round to the nearest representable
// double.
json::Result<double> NumberReader::read(const json::Value& v) const {
    if (const std::uint64_t* u = v.if_unsigned()) {
        return static_cast<double>(*u);
    }
    if (const std::int64_t* i = v.if_signed()) {
        return static_cast<double>(*i);
    }
    if (const double* d = v.if_double()) {
        return *d;
    }
    return std::unexpected(json::invalid_type(json::describe(v), "f64"));
}

CommandArguments::CommandArguments(std::string command, const InvokePayload& payload)
    : command_(std::move(command)) {
    // Any payload other than JsonArgs is treated as raw bytes, which later refuse every key.
    if (const auto* args = std::get_if<JsonArgs>(&payload)) {
        // A value other than an object has no keys.
        auto parsed = json::parse_value(args->text);
        if (!parsed) {
            // The parser's text is kept, and member() reports it for every key that is read.
            unreadable_ = parsed.error().text();
        } else if (parsed->if_object()) {
            body_ = std::move(*parsed);
        }
    } else {
        bytes_payload_ = true;
    }
}

// The checks run in a fixed order: bytes payload, then unreadable body, then a missing key. A
// bytes payload therefore never reports a key as missing.
std::expected<const json::Value*, std::string>
CommandArguments::member(std::string_view key) const {
    if (bytes_payload_) {
        return std::unexpected(invalid_args(
            key, fmt::format("command {} expected a value for key {} but the IPC call used a "
                             "bytes payload",
                             command_, key)));
    }
    if (unreadable_) {
        return std::unexpected(invalid_args(key, *unreadable_));
    }
    const json::Value* value = body_.find(key);
    if (value == nullptr) {
        return std::unexpected(
            invalid_args(key, fmt::format("command {} missing required key {}", command_, key)));
    }
    return value;
}

// For example, key "code" on command "exit" with reason "x" gives "invalid args `code` for command
// `exit`: x".
std::string CommandArguments::invalid_args(std::string_view key, std::string_view reason) const {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

// Each typed getter only picks a reader; lookup and error wrapping happen in the read template in
// the header.
std::expected<std::string, std::string> CommandArguments::text(std::string_view key) const {
    return read(key, json::StringReader{});
}

std::expected<bool, std::string> CommandArguments::boolean(std::string_view key) const {
    return read(key, json::BoolReader{});
}

std::expected<std::uint16_t, std::string> CommandArguments::u16(std::string_view key) const {
    return read(key, json::UnsignedReader<std::uint16_t>{});
}

std::expected<std::uint32_t, std::string> CommandArguments::u32(std::string_view key) const {
    return read(key, json::UnsignedReader<std::uint32_t>{});
}

std::expected<std::uint64_t, std::string> CommandArguments::u64(std::string_view key) const {
    return read(key, json::UnsignedReader<std::uint64_t>{});
}

std::expected<std::int32_t, std::string> CommandArguments::i32(std::string_view key) const {
    return read(key, I32Reader{});
}

std::expected<double, std::string> CommandArguments::number(std::string_view key) const {
    return read(key, NumberReader{});
}

// A present value that is not a string is refused, not treated as absent.
std::expected<std::optional<std::string>, std::string>
CommandArguments::optional_text(std::string_view key) const {
    return read_optional(key, json::StringReader{});
}

} // namespace appshell

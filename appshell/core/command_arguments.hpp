#pragma once

// Reading a command's named arguments from its invocation: the one place where the
// program's commands and the plugins' commands turn the page's JSON object into values,
// and the one form in which they refuse what they cannot read:
//
//     invalid args `{key}` for command `{command}`: {reason}
//
// with the reason "command {command} missing required key {key}", "command {command}
// expected a value for key {key} but the IPC call used a bytes payload", the JSON
// reader's own text for a value of the wrong kind ("invalid type: integer `5`, expected a
// string"), or its text for a body that is no JSON text at all ("lone leading surrogate
// in hex escape at line 1 column 12", which a page's JSON.stringify can produce).
//
//     const CommandArguments args("exit", invocation.payload);
//     auto code = args.i32("code");
//     auto options = args.read_optional("options", json::RecordReader<Options>{});

#include "appshell/core/invocation.hpp"
#include "common/json/parser.hpp"
#include "common/json/record.hpp"

#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace appshell {

// A reader of one argument from the parsed body: every JSON field reader is one, and so
// is anything with `using value_type = T;` and `Result<T> read(const Value&) const`.
template <class R>
concept ArgumentReader = requires(const R& r, const zuvo::json::Value& v) {
    typename R::value_type;
    { r.read(v) } -> std::same_as<zuvo::json::Result<typename R::value_type>>;
};

// A signed 32-bit integer, named "i32" in the messages.
struct I32Reader {
    using value_type = std::int32_t;
    zuvo::json::Result<std::int32_t> read(const zuvo::json::Value& v) const;
};

// Any JSON number, whole or not, named "f64" in the messages.
struct NumberReader {
    using value_type = double;
    zuvo::json::Result<double> read(const zuvo::json::Value& v) const;
};

// Any JSON value as it stands; usable as a field of a json record too.
struct AnyValueReader {
    using value_type = zuvo::json::Value;
    zuvo::json::Result<zuvo::json::Value> read(zuvo::json::Parser& p) const { return p.read_any(); }
    zuvo::json::Result<zuvo::json::Value> read(const zuvo::json::Value& v) const { return v; }
};

// The named arguments of one invocation: the JSON object the page sent, parsed once. A
// JSON value that is not an object has no keys; a body that does not parse answers every
// read with the reader's fault, a raw byte body with the bytes-payload reason. `command` is the
// name the texts give: the command's own name, without a plugin's prefix.
class CommandArguments {
  public:
    CommandArguments(std::string command, const InvokePayload& payload);

    const std::string& command() const { return command_; }

    // The value under `key`, read by `reader`.
    template <ArgumentReader R>
    std::expected<typename R::value_type, std::string> read(std::string_view key,
                                                            const R& reader) const {
        auto value = member(key);
        if (!value) {
            return std::unexpected(std::move(value.error()));
        }
        auto read = reader.read(**value);
        if (!read) {
            return std::unexpected(invalid_args(key, read.error().text()));
        }
        return std::move(*read);
    }

    // Missing or null is absent; any other value is read by `reader`. A bytes payload, or
    // a body that does not read as JSON, is refused as for a required key.
    template <ArgumentReader R>
    std::expected<std::optional<typename R::value_type>, std::string>
    read_optional(std::string_view key, const R& reader) const {
        if (!bytes_payload_ && !unreadable_) {
            const zuvo::json::Value* value = body_.find(key);
            if (value == nullptr || value->is_null()) {
                return std::nullopt;
            }
        }
        auto value = read(key, reader);
        if (!value) {
            return std::unexpected(std::move(value.error()));
        }
        return std::move(*value);
    }

    std::expected<std::string, std::string> text(std::string_view key) const;
    std::expected<bool, std::string> boolean(std::string_view key) const;
    std::expected<std::uint16_t, std::string> u16(std::string_view key) const;
    std::expected<std::uint32_t, std::string> u32(std::string_view key) const;
    std::expected<std::uint64_t, std::string> u64(std::string_view key) const;
    std::expected<std::int32_t, std::string> i32(std::string_view key) const;
    std::expected<double, std::string> number(std::string_view key) const;
    // Missing or null is absent; any other value must be a string.
    std::expected<std::optional<std::string>, std::string>
    optional_text(std::string_view key) const;

  private:
    // The member under `key`, or the refusal when there is none to read.
    std::expected<const zuvo::json::Value*, std::string> member(std::string_view key) const;
    std::string invalid_args(std::string_view key, std::string_view reason) const;

    std::string command_;
    zuvo::json::Value body_;
    bool bytes_payload_ = false;
    std::optional<std::string> unreadable_; // why the body is no JSON text
};

} // namespace appshell

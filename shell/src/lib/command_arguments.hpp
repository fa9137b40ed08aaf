#pragma once

// Reading a command's arguments from its invocation, and giving its answer.

#include "appshell/core/invocation.hpp"
#include "common/json/reader.hpp"
#include "shell/src/lib/command_result.hpp"

#include <expected>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>

namespace zuvo::shell {

// The named arguments of one invocation: the JSON object the page sent, parsed
// once. A body that is not a JSON object has no keys; a raw byte body answers
// every read with the bytes-payload reason.
class CommandArguments {
  public:
    CommandArguments(std::string command, const appshell::InvokePayload& payload);

    const std::string& command() const { return command_; }

    // The value under `key`, read by `reader` (a JSON field reader). Failures:
    // "invalid args `{key}` for command `{command}`: {reason}".
    template <json::FieldReader R>
    std::expected<typename R::value_type, std::string> read(std::string_view key,
                                                            const R& reader) const {
        if (bytes_payload_) {
            return std::unexpected(invalid_args(
                key, fmt::format("command {} expected a value for key {} but the IPC call used "
                                 "a bytes payload",
                                 command_, key)));
        }
        const json::Value* value = body_.find(key);
        if (value == nullptr) {
            return std::unexpected(invalid_args(
                key, fmt::format("command {} missing required key {}", command_, key)));
        }
        auto read = reader.read(*value);
        if (!read) {
            return std::unexpected(invalid_args(key, read.error().text()));
        }
        return std::move(*read);
    }

    std::expected<std::string, std::string> text(std::string_view key) const;
    std::expected<bool, std::string> boolean(std::string_view key) const;
    std::expected<std::uint16_t, std::string> u16(std::string_view key) const;
    std::expected<std::uint32_t, std::string> u32(std::string_view key) const;
    // Missing or null is absent; any other value must be a string.
    std::expected<std::optional<std::string>, std::string>
    optional_text(std::string_view key) const;

  private:
    std::string invalid_args(std::string_view key, std::string_view reason) const;

    std::string command_;
    json::Value body_;
    bool bytes_payload_ = false;
};

// Resolves with the JSON value, or rejects with the error text.
void answer_command(const CommandResult& result, const appshell::Responder& responder);

} // namespace zuvo::shell

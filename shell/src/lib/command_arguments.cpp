#include "shell/src/lib/command_arguments.hpp"

#include <variant>

namespace zuvo::shell {

CommandArguments::CommandArguments(std::string command, const appshell::InvokePayload& payload)
    : command_(std::move(command)) {
    if (const auto* args = std::get_if<appshell::JsonArgs>(&payload)) {
        // Text that does not parse, or a value other than an object, has no keys.
        if (auto parsed = json::parse_value(args->text); parsed && parsed->if_object()) {
            body_ = std::move(*parsed);
        }
    } else {
        bytes_payload_ = true;
    }
}

std::string CommandArguments::invalid_args(std::string_view key, std::string_view reason) const {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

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

std::expected<std::optional<std::string>, std::string>
CommandArguments::optional_text(std::string_view key) const {
    if (!bytes_payload_ && body_.find(key) == nullptr) {
        return std::nullopt;
    }
    return read(key, json::optional_of(json::StringReader{}));
}

void answer_command(const CommandResult& result, const appshell::Responder& responder) {
    if (result) {
        responder.resolve(result->text);
    } else {
        responder.reject(result.error());
    }
}

} // namespace zuvo::shell

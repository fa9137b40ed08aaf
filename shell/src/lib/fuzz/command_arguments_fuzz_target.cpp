// The commands' argument reading: the input is the JSON text of an invocation's arguments,
// read for every command that takes arguments, key by key in the order its body reads them.
// A refusal names the key and the command and gives a reason; a missing key, a body that is
// no JSON text and a bytes payload each give their own reason; what is read is what the
// parsed body holds; and a tunnel configuration that is read writes back as JSON and on the
// daemon's wire, and reads back equal from both.

#include "appshell/core/command_arguments.hpp"
#include "common/fuzz/arguments_body.hpp"
#include "common/fuzz/check.hpp"
#include "common/json/reader.hpp"
#include "common/json/writer.hpp"
#include "shell/src/vpn_commands/config_arguments.hpp"
#include "zuvo-speedtest/src/lib/speedtest_config.hpp"
#include "zuvo-transport/src/client/addresses.hpp"
#include "zuvo-transport/src/client/message_codec.hpp"

#include <fmt/format.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using appshell::CommandArguments;
using zuvo::fuzz::check;
using zuvo::fuzz::member_of;
namespace json = zuvo::json;
namespace transport = zuvo::transport;

// Chooses which CommandArguments reader an argument goes through in read_argument, and so which
// check compares what was read with the member in the parsed body.
enum class Kind { text, optional_text, boolean, u16, u32, optional_u32, vpn_config, dns_filters };

struct Argument {
    std::string_view key;
    Kind kind;
};

struct Command {
    std::string_view name;
    std::vector<Argument> arguments;
};

// The tray's texts in the order the dispatcher reads them, after `lang` for a language's
// own set, which also has `minimize`.
std::vector<Argument> tray_texts(bool for_language) {
    // For register_tray_translations, `lang` comes first and is followed by all nine texts, which
    // makes ten arguments. For set_tray_menu_texts, `minimize` is skipped, which leaves eight.
    std::vector<Argument> texts;
    if (for_language) {
        texts.push_back({"lang", Kind::text});
    }
    for (std::string_view key : {"open", "minimize", "connect", "disconnect", "disconnectFrom",
                                 "connectWith", "speedtest", "settings", "quit"}) {
        if (key != "minimize" || for_language) {
            texts.push_back({key, Kind::text});
        }
    }
    return texts;
}

// The commands that take arguments, each with its arguments in the order the dispatcher
// reads them (shell/src/lib/invoke_handler.cpp).
const std::vector<Command>& commands() {
    using enum Kind;
    // Built once, on the first call. Every entry lists at least one argument, and the
    // bytes-payload check in LLVMFuzzerTestOneInput depends on this because it reads the first
    // one.
    static const std::vector<Command> table = {
        {"vpn_set_config", {{"config", vpn_config}}},
        {"vpn_set_dns_filters", {{"filters", dns_filters}}},
        {"vpn_set_allow_local_network", {{"allow", boolean}}},
        {"vpn_get_daemon_logs", {{"count", u32}}},
        {"vpn_set_crash_reporting", {{"enabled", boolean}}},
        {"set_tray_connection_state",
         {{"state", text}, {"tooltip", optional_text}, {"server", optional_text}}},
        {"set_tray_menu_texts", tray_texts(false)},
        {"register_tray_translations", tray_texts(true)},
        {"set_tray_language", {{"lang", text}}},
        {"set_window_visible_cmd", {{"visible", boolean}}},
        {"ota_check_update", {{"jsVersion", text}, {"timeoutMs", optional_u32}}},
        {"ota_download_update", {{"stallTimeoutMs", optional_u32}}},
        {"set_window_mode", {{"mode", text}}},
        {"speedtest_start", {{"config", text}}},
        {"tcp_ping", {{"host", text}, {"port", u16}, {"timeoutMs", u32}}},
    };
    return table;
}

// The JSON form the page writes for a tunnel configuration.
json::Value written(const transport::VpnConfig& config) {
    // Addresses and allowed IPs go in as they are, while the endpoint and each DNS server are
    // written with transport::to_string, so check_config also tests that those texts read back to
    // the same values.
    json::Array addresses(config.addresses.begin(), config.addresses.end());
    json::Array allowed_ips(config.allowed_ips.begin(), config.allowed_ips.end());
    json::Array dns;
    for (const auto& server : config.dns) {
        dns.push_back(transport::to_string(server));
    }
    return json::Object{{"private_key", config.private_key},
                        {"public_key", config.public_key},
                        {"preshared_key", config.preshared_key},
                        {"endpoint", transport::to_string(config.endpoint)},
                        {"addresses", std::move(addresses)},
                        {"allowed_ips", std::move(allowed_ips)},
                        {"dns", std::move(dns)},
                        {"mtu", config.mtu},
                        {"keepalive", config.keepalive}};
}

void check_config(const transport::VpnConfig& config) {
    // Two round trips: JSON text read back through the same VpnConfigReader the command uses, then
    // the binary encoding decoded again. Each result must compare equal to the original.
    const auto again = json::read<transport::VpnConfig>(json::to_json(written(config)),
                                                        zuvo::shell::VpnConfigReader{});
    check(again && *again == config, "a tunnel configuration writes back as JSON and reads equal");
    transport::Bytes wire;
    transport::encode(config, wire);
    const auto decoded = transport::decode<transport::VpnConfig>(wire);
    check(decoded && *decoded == config, "a tunnel configuration travels to the daemon unchanged");
}

// Widens the read number to 64 bits before comparing. For example, a u16 read of 443 agrees only
// with a body member that holds the unsigned 443. A missing member or one that is not an unsigned
// number never agrees.
template <class T> bool holds_unsigned(const json::Value* value, T read) {
    return value != nullptr && value->if_unsigned() != nullptr &&
           *value->if_unsigned() == static_cast<std::uint64_t>(read);
}

// Reads one argument; false when it is refused (after checking the refusal).
bool read_argument(const CommandArguments& args, const Command& command, const Argument& argument,
                   const json::Result<json::Value>& body) {
    // Looked up in the separately parsed body, so that each value CommandArguments reads, or each
    // refusal it gives, can be compared with what the text really holds.
    const json::Value* value = member_of(body, argument.key);
    // A refusal must read "invalid args `port` for command `tcp_ping`: " followed by a non-empty
    // reason. That reason must be the parser's own error when the body is unreadable, and the
    // missing-key text when the member is absent. Other refusals, such as a wrong type, only need
    // some reason.
    const auto refused = [&](const std::string& error) {
        const std::string head =
            fmt::format("invalid args `{}` for command `{}`: ", argument.key, command.name);
        check(error.starts_with(head) && error.size() > head.size(),
              "a refusal names the key and the command and gives a reason");
        const std::string_view reason = std::string_view(error).substr(head.size());
        if (!body) {
            check(reason == body.error().text(), "an unreadable body gives the reader's fault");
        } else if (value == nullptr) {
            check(reason ==
                      fmt::format("command {} missing required key {}", command.name, argument.key),
                  "a missing key gives the missing-key reason");
        }
        // Returning false makes the caller stop at this key.
        return false;
    };
    // Generic over each reader's result type: a refused read goes to refused, and a successful one
    // is handed to the kind's own predicate, which decides whether it matches the body's member.
    const auto read_as = [&](auto read, auto agrees) {
        if (!read) {
            return refused(read.error());
        }
        check(agrees(*read), "what is read is what the body holds");
        return true;
    };
    switch (argument.kind) {
    case Kind::text:
        return read_as(args.text(argument.key), [&](const std::string& text) {
            return value != nullptr && value->if_string() && *value->if_string() == text;
        });
    case Kind::optional_text:
        return read_as(
            args.optional_text(argument.key), [&](const std::optional<std::string>& text) {
                // An absent optional agrees either with a missing key or with an explicit JSON
                // null.
                if (!text) {
                    return value == nullptr || value->is_null();
                }
                return value != nullptr && value->if_string() && *value->if_string() == *text;
            });
    case Kind::boolean:
        return read_as(args.boolean(argument.key), [&](bool flag) {
            return value != nullptr && value->if_bool() && *value->if_bool() == flag;
        });
    case Kind::u16:
        return read_as(args.u16(argument.key),
                       [&](std::uint16_t number) { return holds_unsigned(value, number); });
    case Kind::u32:
        return read_as(args.u32(argument.key),
                       [&](std::uint32_t number) { return holds_unsigned(value, number); });
    case Kind::optional_u32:
        return read_as(args.read_optional(argument.key, json::UnsignedReader<std::uint32_t>{}),
                       [&](const std::optional<std::uint32_t>& number) {
                           if (!number) {
                               return value == nullptr || value->is_null();
                           }
                           return holds_unsigned(value, *number);
                       });
    case Kind::vpn_config:
        return read_as(args.read(argument.key, zuvo::shell::VpnConfigReader{}),
                       [&](const transport::VpnConfig& config) {
                           check_config(config);
                           // Here the configuration is not compared member by member with the
                           // body. Instead check_config proves that it survives both round trips.
                           return value != nullptr;
                       });
    case Kind::dns_filters:
        return read_as(args.read(argument.key, zuvo::shell::DnsFiltersReader{}),
                       [&](const transport::DnsFilters&) { return value != nullptr; });
    }
    // Reached only when kind holds a value outside the enumerators, which the switch above does
    // not cover.
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(zuvo::fuzz::text_of(data, size));
    // Parsed once, independently of the command readers, and shared by every command's checks.
    const json::Result<json::Value> body = zuvo::fuzz::arguments_body(text);

    // The same input is offered in two forms: as JSON argument text, and as raw bytes that no
    // command may read.
    const appshell::InvokePayload json_payload = appshell::JsonArgs{text};
    const appshell::InvokePayload bytes_payload =
        appshell::RawBytes{std::vector<std::uint8_t>(data, data + size)};
    for (const Command& command : commands()) {
        const CommandArguments args(std::string(command.name), json_payload);
        for (const Argument& argument : command.arguments) {
            // Stops at the first refused key, so the remaining keys of this command are not
            // checked for this input.
            if (!read_argument(args, command, argument, body)) {
                break;
            }
        }
        const CommandArguments bytes(std::string(command.name), bytes_payload);
        // Depends on every table entry having at least one argument.
        const auto& first = command.arguments.front();
        const auto refused = bytes.text(first.key);
        // Reading the first key from a bytes payload must fail with a reason ending in "command
        // tcp_ping expected a value for key host but the IPC call used a bytes payload", using
        // each command's own name and key.
        check(!refused && refused.error().ends_with(fmt::format(
                              "command {} expected a value for key {} but the IPC call used a "
                              "bytes payload",
                              command.name, first.key)),
              "a bytes payload is refused with its reason");
    }
    // The speed test's configuration travels as a text argument.
    const CommandArguments speedtest("speedtest_start", json_payload);
    // Only when `config` reads as text: the speed test's parser must then either accept it or
    // refuse it with a reason that begins with "Invalid config: ".
    if (const auto config = speedtest.text("config")) {
        const auto read = zuvo::speedtest::read_speedtest_config(*config);
        check(read || read.error().starts_with("Invalid config: "),
              "a configuration argument is read or refused");
    }
    // libFuzzer expects 0 for every input it runs. Failures are reported through check instead.
    return 0;
}

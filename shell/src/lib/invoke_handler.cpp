/*
 * Maps each command name sent by the page to its handler through a fixed table in which every row
 * holds either an inline body or a task body. The public entry points all use the same linear
 * lookup, find_command. When a row has a task body, the invocation is moved into a coroutine that
 * is spawned on the task runtime and answers through its responder when the coroutine finishes.
 * When a row has an inline body, the body runs at once and is answered before invoke_handler
 * returns. Argument reads return std::expected, and every body turns its first failed read into an
 * error result through fail.
 */
#include "shell/src/lib/invoke_handler.hpp"

#include "appshell/core/task_runtime.hpp"
#include "common/json/record.hpp"
#include "shell/src/lib/app_version.hpp"
#include "shell/src/lib/command_arguments.hpp"
#include "shell/src/lib/command_seams.hpp"
#include "shell/src/lib/json_writer.hpp"
#include "shell/src/lib/settings_file.hpp"
#include "shell/src/ota/ota_commands.hpp"
#include "shell/src/speedtest_commands/speedtest_commands.hpp"
#include "shell/src/vpn_commands/config_arguments.hpp"
#include "shell/src/vpn_commands/service_queries.hpp"
#include "shell/src/vpn_commands/systemd_service_manager.hpp"
#include "shell/src/vpn_commands/vpn_commands.hpp"

#include <array>
#include <chrono>
#include <fmt/format.h>

namespace zuvo::shell {

namespace {

using boost::asio::awaitable;
using Args = const CommandArguments&;
using App = const appshell::AppHandle&;
// Arguments of awaited calls are named locals, never temporaries: g++ 12 can
// destroy a temporary of a co_await expression twice.

// Inline commands run in the dispatcher; task commands get their arguments and
// the application handle by value, since they outlive the dispatcher call.
using InlineBody = CommandResult (*)(Args, App);
using TaskBody = awaitable<CommandResult> (*)(CommandArguments, appshell::AppHandle);

// Inline rows give only two initializers, so their task_body stays null. The dispatcher tests
// task_body before inline_body, so a row with task_body set always runs as a task.
struct CommandRow {
    std::string_view name;
    InlineBody inline_body = nullptr;
    TaskBody task_body = nullptr;
};

// Puts the message in the error branch of CommandResult, which answer_command then delivers to the
// responder.
CommandResult fail(std::string text) {
    return std::unexpected(std::move(text));
}

// The text is the bare JSON literal, not a quoted string. Compare json_string, which the
// app-version row uses to produce a quoted value.
CommandResult json_bool(bool value) {
    return Json{value ? "true" : "false"};
}

// The nine tray texts in argument order; `open` doubles as `minimize` when the
// command has no `minimize` argument.
std::expected<seams::TrayTextArguments, std::string> read_tray_texts(Args args,
                                                                     bool with_minimize) {
    // Filled slot by slot from the table below; a field left out of the table would stay
    // default-constructed.
    seams::TrayTextArguments texts;
    // A null slot tells the loop to skip the key entirely. With with_minimize false, "minimize" is
    // neither read nor required.
    const std::pair<std::string_view, std::string*> keys[] = {
        {"open", &texts.open},
        {"minimize", with_minimize ? &texts.minimize : nullptr},
        {"connect", &texts.connect},
        {"disconnect", &texts.disconnect},
        {"disconnectFrom", &texts.disconnect_from},
        {"connectWith", &texts.connect_with},
        {"speedtest", &texts.speedtest},
        {"settings", &texts.settings},
        {"quit", &texts.quit},
    };
    // Reads in table order and returns the error of the first key that fails. For example, if
    // "connect" is missing, the error returned is the one for "connect", and the keys after it are
    // never read.
    for (const auto& [key, slot] : keys) {
        if (slot == nullptr) {
            continue;
        }
        auto text = args.text(key);
        if (!text) {
            return std::unexpected(std::move(text.error()));
        }
        *slot = std::move(*text);
    }
    // This runs after the loop, so open has already been read. set_tray_menu_texts passes false
    // and receives minimize equal to open; register_tray_translations passes true and must send
    // minimize itself.
    if (!with_minimize) {
        texts.minimize = texts.open;
    }
    return texts;
}

// A time in milliseconds that the page may leave out (or send as null).
std::expected<std::optional<std::chrono::milliseconds>, std::string>
optional_milliseconds(Args args, std::string_view key) {
    // An absent or null value reads as an empty optional. A present value must fit in uint32_t, or
    // the reader's error is returned.
    auto value = args.read_optional(key, json::UnsignedReader<std::uint32_t>{});
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    // The callee receives nullopt rather than a zero duration.
    if (!*value) {
        return std::nullopt;
    }
    // For example, 1500 becomes 1500 ms. The largest uint32_t, 4294967295, also fits in the range
    // of milliseconds.
    return std::chrono::milliseconds(**value);
}

// Task bodies that read their arguments, then run.
using Task = awaitable<CommandResult>;
using TaskArgs = CommandArguments;
using TaskApp = appshell::AppHandle;

// Captureless lambdas convert to the plain function pointers the row holds, which is what lets the
// whole table be constexpr. The 39 must be raised when a row is added, because more initializers
// than the size do not compile.
constexpr std::array<CommandRow, 39> command_table = {{
    {"vpn_connect", nullptr,
     [](TaskArgs, TaskApp) -> Task {
         // The client is fetched inside the coroutine body, so it is taken when the task runs, not
         // when the command is dispatched.
         auto client = get_vpn_client();
         co_return co_await vpn_connect(std::move(client));
     }},
    {"vpn_disconnect", nullptr,
     [](TaskArgs, TaskApp) -> Task {
         auto client = get_vpn_client();
         co_return co_await vpn_disconnect(std::move(client));
     }},
    {"vpn_get_status", nullptr,
     [](TaskArgs, TaskApp) -> Task {
         auto client = get_vpn_client();
         co_return co_await vpn_get_status(std::move(client));
     }},
    {"vpn_set_config", nullptr,
     [](TaskArgs args, TaskApp) -> Task {
         // The config is parsed before any client is fetched, so a malformed config fails without
         // contacting the daemon.
         auto config = args.read("config", VpnConfigReader{});
         if (!config) {
             co_return fail(std::move(config.error()));
         }
         auto client = get_vpn_client();
         co_return co_await vpn_set_config(std::move(client), std::move(*config));
     }},
    {"vpn_generate_keypair", nullptr,
     [](TaskArgs, TaskApp) -> Task {
         auto client = get_vpn_client();
         co_return co_await vpn_generate_keypair(std::move(client));
     }},
    {"vpn_get_public_key", nullptr,
     [](TaskArgs, TaskApp) -> Task {
         auto client = get_vpn_client();
         co_return co_await vpn_get_public_key(std::move(client));
     }},
    {"vpn_get_dns_filters", nullptr,
     [](TaskArgs, TaskApp) -> Task {
         auto client = get_vpn_client();
         co_return co_await vpn_get_dns_filters(std::move(client));
     }},
    {"vpn_set_dns_filters", nullptr,
     [](TaskArgs args, TaskApp) -> Task {
         // Validated in the same way as vpn_set_config: the command fails on bad filters before a
         // client is requested.
         auto filters = args.read("filters", DnsFiltersReader{});
         if (!filters) {
             co_return fail(std::move(filters.error()));
         }
         auto client = get_vpn_client();
         co_return co_await vpn_set_dns_filters(std::move(client), *filters);
     }},
    {"vpn_get_allow_local_network", nullptr,
     [](TaskArgs, TaskApp) -> Task {
         auto client = get_vpn_client();
         co_return co_await vpn_get_allow_local_network(std::move(client));
     }},
    {"vpn_set_allow_local_network", nullptr,
     [](TaskArgs args, TaskApp) -> Task {
         // The value must be a boolean; any other value ends the command with the reader's error.
         auto allow = args.boolean("allow");
         if (!allow) {
             co_return fail(std::move(allow.error()));
         }
         auto client = get_vpn_client();
         co_return co_await vpn_set_allow_local_network(std::move(client), *allow);
     }},
    {"vpn_is_service_installed",
     [](Args, App) {
         // This runs inline, with a new manager for each call. The query is synchronous, and its
         // result is wrapped as a JSON boolean.
         SystemdServiceManager manager;
         return json_bool(vpn_is_service_installed(manager));
     }},
    {"vpn_is_service_running",
     [](Args, App) {
         SystemdServiceManager manager;
         return json_bool(vpn_is_service_running(manager));
     }},
    {"vpn_is_daemon_connected", nullptr,
     [](TaskArgs, TaskApp) -> Task {
         auto client = get_vpn_client();
         co_return co_await vpn_is_daemon_connected(std::move(client));
     }},
    {"vpn_get_daemon_logs", nullptr,
     [](TaskArgs args, TaskApp) -> Task {
         // The value must fit in an unsigned 32-bit integer.
         auto count = args.u32("count");
         if (!count) {
             co_return fail(std::move(count.error()));
         }
         auto client = get_vpn_client();
         co_return co_await vpn_get_daemon_logs(std::move(client), *count);
     }},
    {"vpn_get_crash_reporting",
     [](Args, App) { return json_bool(read_crash_reporting_setting()); }},
    {"vpn_set_crash_reporting", nullptr,
     [](TaskArgs args, TaskApp) -> Task {
         // Writing goes through the daemon client as a task, whereas the get row reads the value
         // inline through read_crash_reporting_setting, without a client.
         auto enabled = args.boolean("enabled");
         if (!enabled) {
             co_return fail(std::move(enabled.error()));
         }
         auto client = get_vpn_client();
         co_return co_await vpn_set_crash_reporting(std::move(client), *enabled);
     }},
    {"vpn_get_daemon_version", nullptr,
     [](TaskArgs, TaskApp) -> Task {
         auto client = get_vpn_client();
         co_return co_await vpn_get_daemon_version(std::move(client));
     }},
    {"vpn_get_app_version",
     [](Args, App) -> CommandResult { return Json{json_string(APP_VERSION)}; }},
    {"vpn_check_daemon_needs_update", nullptr,
     [](TaskArgs, TaskApp) -> Task {
         auto client = get_vpn_client();
         co_return co_await vpn_check_daemon_needs_update(std::move(client));
     }},
    {"vpn_start_daemon", nullptr,
     [](TaskArgs, TaskApp) -> Task { co_return co_await vpn_start_daemon(); }},
    {"vpn_update_daemon", nullptr,
     [](TaskArgs, TaskApp) -> Task { co_return co_await vpn_update_daemon(); }},
    {"vpn_uninstall_app", nullptr,
     [](TaskArgs, TaskApp) -> Task { co_return co_await vpn_uninstall_app(); }},
    {"set_tray_connection_state",
     [](Args args, App) {
         // state is required. tooltip and server are read with optional_text and may be left out,
         // but an error from their reader still ends the command.
         auto state = args.text("state");
         if (!state) {
             return fail(std::move(state.error()));
         }
         auto tooltip = args.optional_text("tooltip");
         if (!tooltip) {
             return fail(std::move(tooltip.error()));
         }
         auto server = args.optional_text("server");
         if (!server) {
             return fail(std::move(server.error()));
         }
         return seams::set_tray_connection_state(std::move(*state), std::move(*tooltip),
                                                 std::move(*server));
     }},
    {"set_tray_menu_texts",
     [](Args args, App) {
         // Passing false means minimize is not read and takes the text of open.
         auto texts = read_tray_texts(args, false);
         if (!texts) {
             return fail(std::move(texts.error()));
         }
         return seams::set_tray_menu_texts(std::move(*texts));
     }},
    {"register_tray_translations",
     [](Args args, App) {
         auto lang = args.text("lang");
         if (!lang) {
             return fail(std::move(lang.error()));
         }
         // Passing true means all nine keys must be present, "minimize" included.
         auto texts = read_tray_texts(args, true);
         if (!texts) {
             return fail(std::move(texts.error()));
         }
         return seams::register_tray_translations(std::move(*lang), std::move(*texts));
     }},
    {"set_tray_language",
     [](Args args, App) {
         auto lang = args.text("lang");
         if (!lang) {
             return fail(std::move(lang.error()));
         }
         return seams::set_tray_language(std::move(*lang));
     }},
    {"set_window_visible_cmd",
     [](Args args, App) {
         auto visible = args.boolean("visible");
         if (!visible) {
             return fail(std::move(visible.error()));
         }
         return seams::set_window_visible_cmd(*visible);
     }},
    {"ota_check_update", nullptr,
     [](TaskArgs args, TaskApp) -> Task {
         // jsVersion is required. timeoutMs may be left out, in which case nullopt is passed on.
         auto js_version = args.text("jsVersion");
         if (!js_version) {
             co_return fail(std::move(js_version.error()));
         }
         auto timeout = optional_milliseconds(args, "timeoutMs");
         if (!timeout) {
             co_return fail(std::move(timeout.error()));
         }
         co_return co_await ota::ota_check_update(std::move(*js_version), *timeout);
     }},
    {"ota_get_status", nullptr,
     [](TaskArgs, TaskApp) -> Task { co_return co_await ota::ota_get_status(); }},
    {"ota_download_update", nullptr,
     [](TaskArgs args, TaskApp) -> Task {
         // The only argument is optional; if it is absent, ota_download_update receives nullopt.
         auto stall_timeout = optional_milliseconds(args, "stallTimeoutMs");
         if (!stall_timeout) {
             co_return fail(std::move(stall_timeout.error()));
         }
         co_return co_await ota::ota_download_update(*stall_timeout);
     }},
    {"ota_activate_pending", nullptr,
     [](TaskArgs, TaskApp) -> Task { co_return co_await ota::ota_activate_pending(); }},
    {"ota_reset", nullptr, [](TaskArgs, TaskApp) -> Task { co_return co_await ota::ota_reset(); }},
    {"ota_hot_reload", nullptr,
     [](TaskArgs, TaskApp app) -> Task { co_return co_await ota::ota_hot_reload(std::move(app)); }},
    {"ota_download_and_reload", nullptr,
     [](TaskArgs, TaskApp app) -> Task {
         // The task owns its own AppHandle, received by value, and moves it into the OTA call.
         co_return co_await ota::ota_download_and_reload(std::move(app));
     }},
    {"get_window_mode", [](Args, App) { return seams::get_window_mode(); }},
    {"set_window_mode",
     [](Args args, App app) {
         // This runs inline on the dispatcher's call and passes the handle by reference, since
         // set_window_mode completes before the dispatcher returns.
         auto mode = args.text("mode");
         if (!mode) {
             return fail(std::move(mode.error()));
         }
         return seams::set_window_mode(app, std::move(*mode));
     }},
    {"speedtest_start", nullptr,
     [](TaskArgs args, TaskApp app) -> Task {
         // The config is passed on as raw text; this row does not parse it.
         auto config = args.text("config");
         if (!config) {
             co_return fail(std::move(config.error()));
         }
         co_return co_await speedtest::speedtest_start(std::move(app), std::move(*config));
     }},
    {"speedtest_cancel", nullptr,
     [](TaskArgs, TaskApp) -> Task { co_return co_await speedtest::speedtest_cancel(); }},
    {"tcp_ping", nullptr,
     [](TaskArgs args, TaskApp) -> Task {
         // All three arguments are required. port must fit in 16 bits (0 to 65535) and timeoutMs
         // in 32 bits, unlike the optional timeouts of the OTA rows.
         auto host = args.text("host");
         if (!host) {
             co_return fail(std::move(host.error()));
         }
         auto port = args.u16("port");
         if (!port) {
             co_return fail(std::move(port.error()));
         }
         auto timeout_ms = args.u32("timeoutMs");
         if (!timeout_ms) {
             co_return fail(std::move(timeout_ms.error()));
         }
         co_return co_await speedtest::tcp_ping(std::move(*host), *port, *timeout_ms);
     }},
}};

// Straight comparisons in table order; the first match decides.
const CommandRow* find_command(std::string_view name) {
    // A linear scan over the 39 rows. If a name appeared twice, the earlier row would hide the
    // later one.
    for (const auto& row : command_table) {
        // Comparing lengths first rejects most rows without comparing any bytes.
        if (row.name.size() == name.size() && row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

// The invocation is taken by value, so this frame owns it after the dispatcher's move. The
// arguments and responder used across the await come from this copy, not from the caller's
// moved-from object.
awaitable<void> run_task_command(TaskBody body, appshell::Invocation invocation,
                                 appshell::AppHandle app) {
    CommandArguments args(invocation.command, invocation.payload);
    auto result = co_await body(std::move(args), std::move(app));
    // The answer is sent only after the body's coroutine completes, whether it produced a result
    // or an error.
    answer_command(std::move(result), invocation.responder);
}

} // namespace

// Uses the same exact, case-sensitive lookup as the dispatcher.
bool is_command(std::string_view name) {
    return find_command(name) != nullptr;
}

bool invoke_handler(appshell::Invocation& invocation, const appshell::AppHandle& app) {
    const CommandRow* row = find_command(invocation.command);
    // On an unknown name the invocation is left untouched, so the caller can still reject it, as
    // dispatch_command does.
    if (row == nullptr) {
        return false;
    }
    if (row->task_body != nullptr) {
        // This moves the caller's invocation into the task. After true is returned for a task row,
        // the caller's invocation must not be used. app is copied into the coroutine's by-value
        // parameter, so the task does not depend on the caller's reference.
        appshell::spawn_task(run_task_command(row->task_body, std::move(invocation), app));
        return true;
    }
    // Inline rows read straight from the invocation, which is still in place. The answer is sent
    // before this function returns.
    const CommandArguments args(invocation.command, invocation.payload);
    answer_command(row->inline_body(args, app), invocation.responder);
    return true;
}

// Owns the invocation for this call. When the name is unknown, invoke_handler has not moved from
// it, so it can be passed intact to reject_unknown_command.
void dispatch_command(appshell::Invocation invocation, const appshell::AppHandle& app) {
    if (!invoke_handler(invocation, app)) {
        appshell::reject_unknown_command(invocation);
    }
}

} // namespace zuvo::shell

// The headless command runner: the dispatcher, the daemon client and the
// command bodies of the program, without a window.

#include "common/json/reader.hpp"
#include "common/json/writer.hpp"
#include "shell/src/vpn_client/vpn_client.hpp"
#include "tools/invoke/headless_app.hpp"
#include "tools/invoke/invoke_command.hpp"
#include "zuvo_build_settings.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* usage = R"(usage: invoke [--pipe-dir DIR] [--data-dir DIR] [CMD [ARGS-JSON]]

Runs commands of the program through its own dispatcher and daemon client,
without a window, and prints one JSON line per event and per answer:
  {"event":NAME,"payload":PAYLOAD}   every event the program emits, as it happens
  {"ok":VALUE}                       a command's success value
  {"err":TEXT}                       a command's error text

With CMD, invokes that one command with ARGS-JSON (default {}) and exits once
its answer is out. Without CMD, reads commands from standard input, one JSON
line each, {"cmd":NAME,"args":{...}} ("args" optional), and answers each in
turn until the input ends.

Before the first command the runner waits for the daemon client's first
connection attempt to finish (its second "vpn-daemon-connection" event), so a
running daemon is connected and an absent one answers "Daemon not connected".

  --pipe-dir DIR   folder holding the daemon's socket (default the build's)
  --data-dir DIR   the application-data folder (default $XDG_DATA_HOME/<app id>)
  --help           this text

Exit status: 0 once every command was answered, 2 on a usage error.
)";

// Bounds the wait for the first connection attempt: a connect gives up after
// 5 s, so this is only reached if something is badly wrong.
constexpr std::chrono::seconds FIRST_ATTEMPT_WAIT{15};

struct Options {
    std::optional<std::filesystem::path> pipe_dir;
    std::filesystem::path data_dir;
    std::optional<std::string> command;
    std::string args = "{}";
};

std::filesystem::path default_data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (xdg != nullptr && *xdg != '\0') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr) {
        base = std::filesystem::path(home) / ".local" / "share";
    }
    return base / zuvo::build_settings::app_identifier;
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    options.data_dir = default_data_dir();
    std::vector<std::string_view> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            std::fputs(usage, stdout);
            std::exit(0);
        }
        if (arg == "--pipe-dir" && i + 1 < argc) {
            options.pipe_dir = argv[++i];
            continue;
        }
        if (arg == "--data-dir" && i + 1 < argc) {
            options.data_dir = argv[++i];
            continue;
        }
        if (arg.starts_with("--")) {
            return std::nullopt;
        }
        positional.push_back(arg);
    }
    if (positional.size() > 2) {
        return std::nullopt;
    }
    if (!positional.empty()) {
        options.command = std::string(positional[0]);
    }
    if (positional.size() == 2) {
        options.args = std::string(positional[1]);
    }
    return options;
}

// One request line of the standard-input mode, or the error to answer.
std::expected<std::pair<std::string, std::string>, std::string>
parse_request(std::string_view line) {
    const auto value = zuvo::json::parse_value(line);
    if (!value || !value->if_object()) {
        return std::unexpected("invalid request line: expected {\"cmd\":NAME,\"args\":{...}}");
    }
    const auto* cmd = value->find("cmd");
    if (cmd == nullptr || !cmd->if_string()) {
        return std::unexpected("invalid request line: \"cmd\" must be a string");
    }
    const auto* args = value->find("args");
    return std::pair{*cmd->if_string(), args ? zuvo::json::to_json(*args) : std::string("{}")};
}

} // namespace

int main(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::fputs(usage, stderr);
        return 2;
    }
    auto backend = std::make_shared<zuvo::invoke::HeadlessApp>(stdout, options->data_dir);
    const appshell::AppHandle app(backend);

    zuvo::shell::start_vpn_client(app, options->pipe_dir
                                           ? zuvo::transport::PipeDirectory(*options->pipe_dir)
                                           : zuvo::transport::PipeDirectory());
    backend->wait_for_events("vpn-daemon-connection", 2, FIRST_ATTEMPT_WAIT);

    if (options->command) {
        backend->write_line(zuvo::invoke::invoke_command(*options->command, options->args, app));
    } else {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) {
                continue;
            }
            const auto request = parse_request(line);
            backend->write_line(
                request ? zuvo::invoke::invoke_command(request->first, request->second, app)
                        : "{\"err\":" + zuvo::json::quote(request.error()) + "}");
        }
    }
    // The runtime's tasks (the connection task among them) never end on their
    // own; leave without tearing them down under their feet.
    std::fflush(stdout);
    std::quick_exit(0);
}

/*
 * Turns one control-socket line into one answer line for the fake daemon. answer_line splits the
 * line at its first space into a verb and an argument, checks the argument's shape for that verb,
 * and calls the matching DaemonServer setter or query. execute_control wraps it and, for the exact
 * line "quit", stops the daemon before handing the answer back with quit set.
 */
#include "tools/fake-daemon/control_commands.hpp"

#include <charconv>
#include <fmt/format.h>

namespace zuvo::fake_daemon {

namespace {

// Verbs without an argument match only when the argument is empty, and "version" only when it is
// not, so "requests 3" or a bare "version" fall through to the unknown-command error.
boost::asio::awaitable<std::string> answer_line(DaemonServer& daemon, const std::string& line) {
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    if (verb == "mode") {
        auto mode = FaultMode::parse(argument);
        if (!mode) {
            co_return "error: " + mode.error();
        }
        daemon.set_mode(std::move(*mode));
        co_return "ok";
    }
    if (verb == "restart") {
        unsigned pause = 0;
        if (!argument.empty()) {
            // from_chars into an unsigned rejects a sign, overflow and trailing text: "restart
            // 250" pauses 250 ms, while "restart 25x" or "restart -1" get the error answer.
            auto [end, error] =
                std::from_chars(argument.data(), argument.data() + argument.size(), pause);
            if (error != std::errc{} || end != argument.data() + argument.size()) {
                co_return "error: restart takes a pause in milliseconds";
            }
        }
        auto restarted = co_await daemon.restart(std::chrono::milliseconds(pause));
        co_return restarted ? "ok" : "error: " + restarted.error();
    }
    if (verb == "act-after") {
        if (argument == "never") {
            daemon.set_act_after(std::nullopt);
            co_return "ok";
        }
        unsigned delay = 0;
        auto [end, error] =
            std::from_chars(argument.data(), argument.data() + argument.size(), delay);
        // Unlike restart, an empty argument is an error here: act-after has no default, and only
        // "never" clears the delay.
        if (argument.empty() || error != std::errc{} || end != argument.data() + argument.size()) {
            co_return "error: act-after takes milliseconds or never";
        }
        daemon.set_act_after(std::chrono::milliseconds(delay));
        co_return "ok";
    }
    if (verb == "version" && !argument.empty()) {
        daemon.set_version(argument);
        co_return "ok";
    }
    if (verb == "requests" && argument.empty()) {
        co_return fmt::format("ok {}", daemon.requests());
    }
    if (verb == "log") {
        std::uint64_t after = 0;
        if (!argument.empty()) {
            auto [end, error] =
                std::from_chars(argument.data(), argument.data() + argument.size(), after);
            if (error != std::errc{} || end != argument.data() + argument.size()) {
                co_return "error: log takes a request number";
            }
        }
        co_return "ok " + daemon.request_log().json_after(after);
    }
    if (verb == "last" && argument.empty()) {
        co_return "ok " + daemon.last_command();
    }
    if (verb == "connections" && argument.empty()) {
        co_return fmt::format("ok {}", daemon.connections());
    }
    if (verb == "state" && argument.empty()) {
        co_return "ok " + daemon.describe_model();
    }
    if (verb == "config" && argument.empty()) {
        co_return "ok " + daemon.describe_config();
    }
    if (verb == "quit" && argument.empty()) {
        co_return "ok";
    }
    co_return "error: unknown command: " + line;
}

} // namespace

boost::asio::awaitable<control_socket::Answer> execute_control(DaemonServer& daemon,
                                                               std::string line) {
    auto text = co_await answer_line(daemon, line);
    // Only the bare line "quit" counts; "quit now" got the unknown-command answer above and leaves
    // everything running.
    const bool quit = line == "quit";
    if (quit) {
        // The daemon's socket goes before the answer too, so whoever reads "ok"
        // finds neither.
        daemon.stop();
    }
    co_return control_socket::Answer{.text = std::move(text), .quit = quit};
}

} // namespace zuvo::fake_daemon

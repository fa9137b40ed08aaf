// The headless command runner: the dispatcher, the daemon client, the bundle
// manager and the command bodies of the program, without a window.

#include "common/json/reader.hpp"
#include "common/json/writer.hpp"
#include "shell/config/asset_provider.hpp"
#include "shell/config/context.hpp"
#include "shell/src/ota/ota_setup.hpp"
#include "shell/src/vpn_client/vpn_client.hpp"
#include "tools/invoke/headless_app.hpp"
#include "tools/invoke/invoke_command.hpp"
#include "zuvo_build_settings.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The text is a fmt format string: doubled braces print as single ones, and the one "{}" takes the
// build's update address in print_usage.
constexpr std::string_view usage =
    R"(usage: invoke [--pipe-dir DIR] [--data-dir DIR] [--update-url URL] [CMD [ARGS-JSON]]

Runs commands of the program through its own dispatcher, daemon client and
bundle manager, without a window, and prints one JSON line per event and per
answer:
  {{"event":NAME,"payload":PAYLOAD}}   every event the program emits, as it happens
  {{"ok":VALUE}}                       a command's success value
  {{"err":TEXT}}                       a command's error text

With CMD, invokes that one command with ARGS-JSON (default {{}}) and exits once
its answer is out. Without CMD, reads commands from standard input, one JSON
line each, {{"cmd":NAME,"args":{{...}},"id":ID}} ("args" and "id" optional). Each
line's command starts at once, beside those still running (so speedtest_cancel
reaches a running speedtest_start), and each answer is printed when it comes, in
the order the commands finish; the answer to a line with an "id" carries it
first: {{"id":ID,"ok":VALUE}} or {{"id":ID,"err":TEXT}}. Once the input ends the
runner waits for every answer, then exits.

Start-up follows the program's: the bundle manager on the data folder (its state
file read and repaired for this version, leftovers of interrupted downloads
removed; the bundle store is the folder "ota" there), then the daemon client.
Before the first command the runner waits for the daemon client's first
connection attempt to finish (its second "vpn-daemon-connection" event), so a
running daemon is connected and an absent one answers "Daemon not connected".
There is no window: ota_hot_reload sends "ota-reload" instead of reloading one.
Give it a data folder that no running program uses: its start-up removes what
looks like an interrupted download there.

  --pipe-dir DIR    folder holding the daemon's socket (default the build's)
  --data-dir DIR    the application-data folder (default $XDG_DATA_HOME/<app id>)
  --update-url URL  the bundle update server's base address, for the check and
                    the files (default the build's, {})
  --help            this text

Exit status: 0 once every command was answered, 2 on a usage error.
)";

// Bounds the wait for the first connection attempt: a connect gives up after
// 5 s, so this is only reached if something is badly wrong.
constexpr std::chrono::seconds FIRST_ATTEMPT_WAIT{15};

// An empty pipe_dir means the build's default folder. updates starts from the build's settings and
// only its base_url can be replaced. args defaults to "{}".
struct Options {
    std::optional<std::filesystem::path> pipe_dir;
    std::filesystem::path data_dir;
    zuvo::ota::OtaSettings updates = zuvo::ota::build_ota_settings();
    std::optional<std::string> command;
    std::string args = "{}";
};

std::filesystem::path default_data_dir() {
    // XDG_DATA_HOME counts only when set and non-empty; otherwise HOME/.local/share is used. With
    // neither set, base stays empty and the result is the relative path app_identifier.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (xdg != nullptr && *xdg != '\0') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr) {
        base = std::filesystem::path(home) / ".local" / "share";
    }
    return base / zuvo::build_settings::app_identifier;
}

void print_usage(std::FILE* to) {
    std::fputs(fmt::format(usage, zuvo::build_settings::ota_base_url).c_str(), to);
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    options.data_dir = default_data_dir();
    std::vector<std::string_view> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            print_usage(stdout);
            // --help exits at once with status 0, whatever other arguments came before or after
            // it.
            std::exit(0);
        }
        // An option given as the last argument lacks its value and falls through to the "--"
        // branch below. For example, "invoke --data-dir" is a usage error with status 2.
        const bool has_value = i + 1 < argc;
        if (arg == "--pipe-dir" && has_value) {
            options.pipe_dir = argv[++i];
        } else if (arg == "--data-dir" && has_value) {
            options.data_dir = argv[++i];
        } else if (arg == "--update-url" && has_value) {
            std::string url = argv[++i];
            while (url.ends_with('/')) {
                url.pop_back();
            }
            options.updates.base_url = std::move(url);
        } else if (arg.starts_with("--")) {
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    // Only CMD and ARGS-JSON are accepted; a third positional argument is a usage error. ARGS-JSON
    // itself is not checked here.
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

struct Request {
    std::string command;
    std::string args;
    // The request's "id" as JSON text, echoed in its answer.
    std::optional<std::string> id;
};

// One request line of the standard-input mode, or the error to answer.
std::expected<Request, std::string> parse_request(std::string_view line) {
    const auto value = zuvo::json::parse_value(line);
    if (!value || !value->if_object()) {
        return std::unexpected("invalid request line: expected {\"cmd\":NAME,\"args\":{...}}");
    }
    // "id" may be any JSON value. It is written back out with to_json, and that text is what the
    // answer echoes.
    const auto* id = value->find("id");
    const auto* cmd = value->find("cmd");
    if (cmd == nullptr || !cmd->if_string()) {
        return std::unexpected("invalid request line: \"cmd\" must be a string");
    }
    const auto* args = value->find("args");
    // A missing "args" becomes "{}", the same default as the one-command mode. Any JSON type is
    // passed on as text.
    return Request{*cmd->if_string(), args ? zuvo::json::to_json(*args) : std::string("{}"),
                   id ? std::optional(zuvo::json::to_json(*id)) : std::nullopt};
}

// The commands of the input still to answer; the runner ends after the last one.
class Outstanding {
  public:
    // Called from each AnswerLine's constructor, before its command starts, so an inline answer's
    // done never runs ahead of its add.
    void add() {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void done() {
        std::lock_guard lock(mutex_);
        --count_;
        changed_.notify_all();
    }
    // Returns at once when nothing is outstanding, for example when input held only blank or
    // invalid lines.
    void wait_for_none() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t count_ = 0;
};

// Prints one request's answer. Owned by the responder's sink, so that a command
// that ends without answering (its responder dropped) still gets a line and never
// holds the runner.
class AnswerLine {
  public:
    AnswerLine(zuvo::invoke::HeadlessApp& out, Outstanding& outstanding,
               std::optional<std::string> id)
        : out_(out), outstanding_(outstanding), id_(std::move(id)) {
        outstanding_.add();
    }
    AnswerLine(const AnswerLine&) = delete;
    AnswerLine& operator=(const AnswerLine&) = delete;
    // The sink owns the last reference. If the command drops its responder without answering, this
    // destruction still prints a rejection and calls done, so wait_for_none cannot hang.
    ~AnswerLine() {
        if (!answered_) {
            print(appshell::Rejected{"the command ended without an answer"});
        }
    }
    // Setting answered_ keeps the destructor from printing a second line for the same request.
    void print(const appshell::InvokeAnswer& answer) {
        out_.write_line(zuvo::invoke::answer_line(answer, id_));
        answered_ = true;
        outstanding_.done();
    }

  private:
    zuvo::invoke::HeadlessApp& out_;
    Outstanding& outstanding_;
    std::optional<std::string> id_;
    bool answered_ = false;
};

void run_input_lines(zuvo::invoke::HeadlessApp& out, const appshell::AppHandle& app) {
    Outstanding outstanding;
    std::string line;
    while (std::getline(std::cin, line)) {
        // Lines of only spaces, tabs or carriage returns are skipped and get no answer; "\r"
        // covers CRLF input.
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        auto request = parse_request(line);
        if (!request) {
            // An unparseable line is answered at once, without an id, and never enters the
            // outstanding count.
            out.write_line(zuvo::invoke::answer_line(appshell::Rejected{request.error()}));
            continue;
        }
        // A shared_ptr is used because AnswerLine cannot be copied while the std::function holding
        // the lambda must be copyable. The AnswerLine lives as long as the last copy of the sink.
        auto answer = std::make_shared<AnswerLine>(out, outstanding, std::move(request->id));
        zuvo::invoke::start_command(
            request->command, std::move(request->args), app,
            [answer = std::move(answer)](appshell::InvokeAnswer given) { answer->print(given); });
    }
    // Input has ended, but task commands may still be running; this blocks until each one has
    // printed its line.
    outstanding.wait_for_none();
}

} // namespace

int main(int argc, char** argv) {
    auto options = parse_options(argc, argv);
    if (!options) {
        print_usage(stderr);
        return 2;
    }
    namespace config = zuvo::shell::config;
    // The backend is shared because the AppHandle keeps it, while main still calls write_line and
    // wait_for_events on it directly.
    auto backend = std::make_shared<zuvo::invoke::HeadlessApp>(
        stdout, options->data_dir,
        std::make_shared<config::AssetProvider>(config::embedded_table()),
        appshell::PagePolicy{std::string(config::content_security_policy), {"style-src"}});
    const appshell::AppHandle app(backend);

    (void)zuvo::ota::init_ota_manager(app, std::move(options->updates));
    zuvo::shell::start_vpn_client(app, options->pipe_dir
                                           ? zuvo::transport::PipeDirectory(*options->pipe_dir)
                                           : zuvo::transport::PipeDirectory());
    // The result is ignored: after 15 s without the second event, commands still start, and they
    // meet whatever state the daemon client has reached.
    backend->wait_for_events("vpn-daemon-connection", 2, FIRST_ATTEMPT_WAIT);

    if (options->command) {
        // One-command mode blocks in invoke_command until the answer arrives, then prints it as
        // the last line.
        backend->write_line(zuvo::invoke::invoke_command(*options->command, options->args, app));
    } else {
        run_input_lines(*backend, app);
    }
    // The runtime's tasks (the connection task among them) never end on their
    // own; leave without tearing them down under their feet.
    std::fflush(stdout);
    // quick_exit skips static destructors and does not flush stdio buffers, so stdout is flushed
    // by hand just before it.
    std::quick_exit(0);
}

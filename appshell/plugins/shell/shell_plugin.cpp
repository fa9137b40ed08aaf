/*
 * Serves the shell plugin's two commands. open checks a link, and execute reads the program,
 * arguments and options and checks them against the scope; every refusal is answered at once
 * through the responder. Only admitted work is posted to the blocking pool, in a lambda that owns
 * its own link or program, argv and responder, so it can answer after invoke has returned. Sidecar
 * paths are joined to the folder given at construction, which by default is the executable's
 * folder read from /proc/self/exe.
 */
#include "appshell/plugins/shell/shell_plugin.hpp"

#include "appshell/core/command_arguments.hpp"
#include "appshell/core/task_runtime.hpp"
#include "appshell/plugins/shell/child_process.hpp"
#include "appshell/plugins/shell/link_opener.hpp"
#include "common/json/record.hpp"
#include "common/json/writer.hpp"

#include <boost/asio/post.hpp>
#include <fmt/format.h>
#include <glib.h>
#include <memory>

namespace appshell {
namespace {

namespace json = zuvo::json;

// `options` of execute. A working folder or an environment of the page's choosing would
// change what the companion program does: they are read only to be refused, not ignored.
struct ExecuteOptions {
    // An absent "sidecar" reads as false, so the program is taken as a plain path unless the page
    // asks otherwise.
    bool sidecar = false;
    // Read as any JSON value so that a present value of any type is caught; a JSON null reads as
    // absent, as the null-cwd test expects.
    std::optional<json::Value> cwd;
    std::optional<json::Value> env;
};

auto json_record(json::record_tag<ExecuteOptions>) {
    return json::record<ExecuteOptions>(
        "ExecuteOptions", json::field("sidecar", &ExecuteOptions::sidecar).with_default(false),
        json::field("cwd", &ExecuteOptions::cwd, json::optional_of(AnyValueReader{}))
            .with_default(std::nullopt),
        json::field("env", &ExecuteOptions::env, json::optional_of(AnyValueReader{}))
            .with_default(std::nullopt));
}

struct ExecuteArgs {
    std::string program;
    std::vector<std::string> args;
    ExecuteOptions options;
};

// Reads the three keys in order and stops at the first bad one, so a missing program is reported
// even when args is also malformed; absent args and options become an empty list and default
// options.
std::expected<ExecuteArgs, std::string> read_execute_args(const InvokePayload& payload) {
    const CommandArguments args("execute", payload);
    auto program = args.text("program");
    if (!program) {
        return std::unexpected(std::move(program.error()));
    }
    auto list = args.read_optional("args", json::sequence_of(json::StringReader{}));
    if (!list) {
        return std::unexpected(std::move(list.error()));
    }
    auto options = args.read_optional("options", json::RecordReader<ExecuteOptions>{});
    if (!options) {
        return std::unexpected(std::move(options.error()));
    }
    return ExecuteArgs{std::move(*program), std::move(*list).value_or(std::vector<std::string>{}),
                       std::move(*options).value_or(ExecuteOptions{})};
}

std::optional<std::string> unsupported_option(const ExecuteOptions& options) {
    if (options.cwd) {
        return "the option `cwd` of execute is not supported";
    }
    if (options.env) {
        return "the option `env` of execute is not supported";
    }
    return std::nullopt;
}

// g_utf8_make_valid swaps invalid byte sequences for U+FFFD, so a child's raw output can go into a
// JSON string; the GLib buffer is copied into the result before the guard frees it.
std::string as_text(const std::string& bytes) {
    std::unique_ptr<gchar, decltype(&g_free)> valid(
        g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())), &g_free);
    return valid.get();
}

// Builds the execute answer; code and signal are written as ChildOutcome holds them, which the
// sidecar test reads back as 7 and null.
std::string outcome_json(const ChildOutcome& outcome) {
    json::Object o;
    o.push_back({"code", outcome.code});
    o.push_back({"signal", outcome.signal});
    o.push_back({"stdout", as_text(outcome.stdout_bytes)});
    o.push_back({"stderr", as_text(outcome.stderr_bytes)});
    return json::to_json(json::Value(std::move(o)));
}

// On failure an empty path is returned, which execute treats as an unknown folder and so refuses
// every sidecar.
std::filesystem::path own_folder() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

class ShellPlugin final : public Plugin {
  public:
    ShellPlugin(ShellScope scope, std::filesystem::path program_folder)
        : scope_(std::move(scope)), program_folder_(std::move(program_folder)) {}

    std::string name() const override { return "shell"; }

    void invoke(std::string_view command, Invocation invocation, const AppHandle&) override {
        const Responder& responder = invocation.responder;
        if (command == "open") {
            open(invocation.payload, responder);
        } else if (command == "execute") {
            execute(invocation.payload, responder);
        } else {
            responder.reject(fmt::format("plugin:shell|{} is not supported", command));
        }
    }

  private:
    void open(const InvokePayload& payload, const Responder& responder) const {
        auto path = CommandArguments("open", payload).text("path");
        if (!path) {
            responder.reject(std::move(path.error()));
            return;
        }
        auto link = admit_link(*path);
        if (!link) {
            responder.reject(link.error());
            return;
        }
        // The link is moved into the task and the responder copied, so the answer is given from
        // the pool thread.
        boost::asio::post(task_runtime().blocking_executor(), [link = std::move(*link), responder] {
            auto opened = open_with_default_handler(link);
            if (opened) {
                responder.resolve("null");
            } else {
                responder.reject(opened.error());
            }
        });
    }

    void execute(const InvokePayload& payload, const Responder& responder) const {
        auto args = read_execute_args(payload);
        if (!args) {
            responder.reject(std::move(args.error()));
            return;
        }
        bool sidecar = args->options.sidecar;
        // The scope is checked before the unsupported options, so an unadmitted program is refused
        // by name whatever its options hold.
        if (!admits(scope_, args->program, sidecar, args->args)) {
            responder.reject(fmt::format("program not allowed on the configured shell scope: {}",
                                         args->program));
            return;
        }
        if (auto refusal = unsupported_option(args->options)) {
            responder.reject(*refusal);
            return;
        }
        // Without this check an empty folder would leave "sidecar/daemon" as a path relative to
        // the current directory.
        if (sidecar && program_folder_.empty()) {
            responder.reject("failed to start a sidecar: the program's own folder is unknown");
            return;
        }
        // E.g. "/opt/app" / "sidecar/daemon" gives "/opt/app/sidecar/daemon"; the scope has
        // already compared the name literally.
        std::filesystem::path program =
            sidecar ? program_folder_ / args->program : std::filesystem::path(args->program);
        // run_child's error text goes to reject unchanged, as the missing-sidecar test's "failed
        // to start ..." text shows.
        boost::asio::post(task_runtime().blocking_executor(),
                          [program = std::move(program), argv = std::move(args->args), responder] {
                              auto outcome = run_child(program, argv);
                              if (outcome) {
                                  responder.resolve(outcome_json(*outcome));
                              } else {
                                  responder.reject(outcome.error());
                              }
                          });
    }

    ShellScope scope_;
    std::filesystem::path program_folder_;
};

} // namespace

std::unique_ptr<Plugin> make_shell_plugin(ShellScope scope) {
    return make_shell_plugin(std::move(scope), own_folder());
}

std::unique_ptr<Plugin> make_shell_plugin(ShellScope scope, std::filesystem::path program_folder) {
    return std::make_unique<ShellPlugin>(std::move(scope), std::move(program_folder));
}

} // namespace appshell

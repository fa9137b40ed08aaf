#include "appshell/plugins/shell/shell_plugin.hpp"

#include "appshell/core/task_runtime.hpp"
#include "appshell/plugins/shell/child_process.hpp"
#include "appshell/plugins/shell/link_opener.hpp"
#include "common/json/reader.hpp"
#include "common/json/writer.hpp"

#include <boost/asio/post.hpp>
#include <fmt/format.h>
#include <glib.h>
#include <memory>

namespace appshell {
namespace shell_args {

struct OpenArgs {
    std::string path;
};

struct ExecuteOptions {
    bool sidecar = false;
};

struct ExecuteArgs {
    std::string program;
    std::vector<std::string> args;
    std::optional<ExecuteOptions> options;
};

// Beside the types, where the reader looks for them.
auto json_record(zuvo::json::record_tag<OpenArgs>) {
    return zuvo::json::record<OpenArgs>("OpenArgs", zuvo::json::field("path", &OpenArgs::path));
}

auto json_record(zuvo::json::record_tag<ExecuteOptions>) {
    return zuvo::json::record<ExecuteOptions>(
        "ExecuteOptions",
        zuvo::json::field("sidecar", &ExecuteOptions::sidecar).with_default(false));
}

auto json_record(zuvo::json::record_tag<ExecuteArgs>) {
    namespace json = zuvo::json;
    return json::record<ExecuteArgs>(
        "ExecuteArgs", json::field("program", &ExecuteArgs::program),
        json::field("args", &ExecuteArgs::args).with_default(),
        json::field("options", &ExecuteArgs::options).with_default(std::nullopt));
}

} // namespace shell_args

namespace {

namespace json = zuvo::json;

std::string invalid(const json::Error& error) {
    return fmt::format("invalid arguments: {}", error.text());
}

// A working folder or an environment of the page's choosing would change what the companion
// program does; they are refused rather than ignored.
std::optional<std::string> unsupported_option(std::string_view text) {
    auto value = json::parse_value(text);
    const json::Value* options = value ? value->find("options") : nullptr;
    for (std::string_view name : {"cwd", "env"}) {
        const json::Value* option = options != nullptr ? options->find(name) : nullptr;
        if (option != nullptr && !option->is_null()) {
            return fmt::format("the option `{}` of execute is not supported", name);
        }
    }
    return std::nullopt;
}

std::string as_text(const std::string& bytes) {
    std::unique_ptr<gchar, decltype(&g_free)> valid(
        g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())), &g_free);
    return valid.get();
}

std::string outcome_json(const ChildOutcome& outcome) {
    json::Object o;
    o.push_back({"code", outcome.code});
    o.push_back({"signal", outcome.signal});
    o.push_back({"stdout", as_text(outcome.stdout_bytes)});
    o.push_back({"stderr", as_text(outcome.stderr_bytes)});
    return json::to_json(json::Value(std::move(o)));
}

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
        const auto* payload = std::get_if<JsonArgs>(&invocation.payload);
        if (payload == nullptr) {
            responder.reject("invalid arguments: expected a JSON object");
            return;
        }
        if (command == "open") {
            open(payload->text, responder);
        } else if (command == "execute") {
            execute(payload->text, responder);
        } else {
            responder.reject(fmt::format("plugin:shell|{} is not supported", command));
        }
    }

  private:
    void open(std::string_view text, const Responder& responder) const {
        auto args = json::read<shell_args::OpenArgs>(text);
        if (!args) {
            responder.reject(invalid(args.error()));
            return;
        }
        auto link = admit_link(args->path);
        if (!link) {
            responder.reject(link.error());
            return;
        }
        boost::asio::post(task_runtime().blocking_executor(), [link = std::move(*link), responder] {
            auto opened = open_with_default_handler(link);
            if (opened) {
                responder.resolve("null");
            } else {
                responder.reject(opened.error());
            }
        });
    }

    void execute(std::string_view text, const Responder& responder) const {
        auto args = json::read<shell_args::ExecuteArgs>(text);
        if (!args) {
            responder.reject(invalid(args.error()));
            return;
        }
        bool sidecar = args->options && args->options->sidecar;
        if (!admits(scope_, args->program, sidecar, args->args)) {
            responder.reject(fmt::format("program not allowed on the configured shell scope: {}",
                                         args->program));
            return;
        }
        if (auto refusal = unsupported_option(text)) {
            responder.reject(*refusal);
            return;
        }
        if (sidecar && program_folder_.empty()) {
            responder.reject("failed to start a sidecar: the program's own folder is unknown");
            return;
        }
        std::filesystem::path program =
            sidecar ? program_folder_ / args->program : std::filesystem::path(args->program);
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

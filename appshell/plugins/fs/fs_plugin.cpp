/*
 * Turns each page call into file work. The command name and its arguments are checked on the
 * calling thread, and a failure there rejects at once. The parsed arguments then go to the
 * runtime's blocking pool, along with the shared scope, and run_file_command's outcome resolves or
 * rejects the responder there. Any path check belongs to run_file_command and the FileScope it is
 * handed.
 */
#include "appshell/plugins/fs/fs_plugin.hpp"

#include "appshell/core/command_arguments.hpp"
#include "appshell/core/task_runtime.hpp"
#include "appshell/plugins/fs/file_commands.hpp"
#include "common/json/record.hpp"

#include <boost/asio/post.hpp>
#include <fmt/format.h>

namespace appshell {
namespace {

namespace json = zuvo::json;

// `options` of remove and mkdir.
struct PathOptions {
    bool recursive = false;
};

// Lets RecordReader<PathOptions> read an `options` object; a missing "recursive" reads as false.
auto json_record(json::record_tag<PathOptions>) {
    return json::record<PathOptions>(
        "PathOptions", json::field("recursive", &PathOptions::recursive).with_default(false));
}

// `path` is read for every command, `contents` only for write_text_file, and `options` only for
// remove and mkdir; any other field is never looked at. A failed read returns the argument
// reader's error text unchanged.
std::expected<FileArgs, std::string> read_file_args(std::string_view command,
                                                    const InvokePayload& payload) {
    const CommandArguments args(std::string(command), payload);
    FileArgs read;
    auto path = args.text("path");
    if (!path) {
        return std::unexpected(std::move(path.error()));
    }
    read.path = std::move(*path);
    if (command == "write_text_file") {
        auto contents = args.text("contents");
        if (!contents) {
            return std::unexpected(std::move(contents.error()));
        }
        read.contents = std::move(*contents);
    }
    if (command == "remove" || command == "mkdir") {
        auto options = args.read_optional("options", json::RecordReader<PathOptions>{});
        if (!options) {
            return std::unexpected(std::move(options.error()));
        }
        // The outer optional is empty when `options` was not given, so recursive stays false.
        read.recursive = *options && (*options)->recursive;
    }
    return read;
}

class FsPlugin final : public Plugin {
  public:
    FsPlugin(FsScope scope, ScopeFolders folders)
        : scope_(std::make_shared<const FileScope>(std::move(scope), std::move(folders))) {}

    std::string name() const override { return "fs"; }

    // The command name is checked first, so an unsupported command is rejected without its
    // arguments being read.
    void invoke(std::string_view command, Invocation invocation, const AppHandle&) override {
        const Responder& responder = invocation.responder;
        if (!is_file_command(command)) {
            responder.reject(fmt::format("plugin:fs|{} is not supported", command));
            return;
        }
        auto args = read_file_args(command, invocation.payload);
        if (!args) {
            responder.reject(std::move(args.error()));
            return;
        }
        // File work blocks: it runs on the runtime's blocking pool, never the main thread.
        boost::asio::post(
            task_runtime().blocking_executor(),
            [scope = scope_, command = std::string(command), args = std::move(*args), responder] {
                auto outcome = run_file_command(command, args, *scope);
                if (outcome) {
                    responder.resolve(std::move(*outcome));
                } else {
                    responder.reject(std::move(outcome.error()));
                }
            });
    }

  private:
    // Each posted task captures a copy of this pointer, so the scope outlives the plugin while
    // work is still queued.
    std::shared_ptr<const FileScope> scope_;
};

} // namespace

std::unique_ptr<Plugin> make_fs_plugin(FsScope scope) {
    return make_fs_plugin(std::move(scope), scope_folders_from_environment());
}

std::unique_ptr<Plugin> make_fs_plugin(FsScope scope, ScopeFolders folders) {
    return std::make_unique<FsPlugin>(std::move(scope), std::move(folders));
}

} // namespace appshell

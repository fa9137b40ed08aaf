#include "appshell/plugins/fs/fs_plugin.hpp"

#include "appshell/core/command_arguments.hpp"
#include "appshell/core/task_runtime.hpp"
#include "appshell/plugins/fs/file_operations.hpp"
#include "appshell/plugins/fs/path_resolution.hpp"
#include "common/json/record.hpp"
#include "common/json/utf8.hpp"
#include "common/json/writer.hpp"

#include <boost/asio/post.hpp>
#include <fmt/format.h>
#include <iterator>
#include <vector>

namespace appshell {
namespace {

namespace json = zuvo::json;
using Outcome = std::expected<std::string, std::string>;

// `options` of remove and mkdir.
struct PathOptions {
    bool recursive = false;
};

auto json_record(json::record_tag<PathOptions>) {
    return json::record<PathOptions>(
        "PathOptions", json::field("recursive", &PathOptions::recursive).with_default(false));
}

// What a command takes: `path` always, `contents` for write_text_file, `options` for remove
// and mkdir.
struct FileArgs {
    std::string path;
    std::string contents;
    bool recursive = false;
};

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
        read.recursive = *options && (*options)->recursive;
    }
    return read;
}

std::string byte_values(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 4 + 2);
    text += '[';
    auto out = std::back_inserter(text);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        fmt::format_to(out, "{}{}", i == 0 ? "" : ",", static_cast<unsigned char>(bytes[i]));
    }
    text += ']';
    return text;
}

Outcome null_or_error(std::expected<void, std::string> done) {
    if (!done) {
        return std::unexpected(done.error());
    }
    return "null";
}

class FsPlugin final : public Plugin {
  public:
    FsPlugin(FsScope scope, ScopeFolders folders)
        : scope_(std::make_shared<const FileScope>(std::move(scope), std::move(folders))) {}

    std::string name() const override { return "fs"; }

    void invoke(std::string_view command, Invocation invocation, const AppHandle&) override {
        const Responder& responder = invocation.responder;
        auto run = operation(command);
        if (!run) {
            responder.reject(fmt::format("plugin:fs|{} is not supported", command));
            return;
        }
        auto args = read_file_args(command, invocation.payload);
        if (!args) {
            responder.reject(std::move(args.error()));
            return;
        }
        // File work blocks: it runs on the runtime's blocking pool, never the main thread.
        boost::asio::post(task_runtime().blocking_executor(),
                          [scope = scope_, run, args = std::move(*args), responder] {
                              auto outcome = run(*scope, args);
                              if (outcome) {
                                  responder.resolve(std::move(*outcome));
                              } else {
                                  responder.reject(std::move(outcome.error()));
                              }
                          });
    }

  private:
    using Operation = Outcome (*)(const FileScope&, const FileArgs&);

    static Operation operation(std::string_view command) {
        if (command == "exists") {
            return exists;
        }
        if (command == "read_text_file") {
            return read_text_file;
        }
        if (command == "read_file") {
            return read_file;
        }
        if (command == "write_text_file") {
            return write_text_file;
        }
        if (command == "remove") {
            return remove;
        }
        if (command == "mkdir") {
            return mkdir;
        }
        if (command == "stat") {
            return stat;
        }
        if (command == "lstat") {
            return lstat;
        }
        return nullptr;
    }

    // The real path behind the page's path, when the scope admits it.
    static std::expected<fs::path, std::string>
    admitted(const FileScope& scope, const std::string& path, LastLink last_link) {
        auto resolved = resolve_path(path, last_link);
        if (!resolved) {
            return resolved;
        }
        if (!scope.admits(*resolved)) {
            return std::unexpected(
                fmt::format("path not allowed on the configured file scope: {}", path));
        }
        return resolved;
    }

    static Outcome exists(const FileScope& scope, const FileArgs& args) {
        auto path = admitted(scope, args.path, LastLink::follow);
        if (!path) {
            return std::unexpected(path.error());
        }
        auto found = path_exists(*path, args.path);
        if (!found) {
            return std::unexpected(found.error());
        }
        return *found ? "true" : "false";
    }

    static Outcome read_text_file(const FileScope& scope, const FileArgs& args) {
        auto path = admitted(scope, args.path, LastLink::follow);
        if (!path) {
            return std::unexpected(path.error());
        }
        auto bytes = read_whole_file(*path, args.path);
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        if (!zuvo::json::is_utf8(*bytes)) {
            return std::unexpected(fmt::format("file is not valid UTF-8 text: {}", args.path));
        }
        return zuvo::json::quote(*bytes);
    }

    static Outcome read_file(const FileScope& scope, const FileArgs& args) {
        auto path = admitted(scope, args.path, LastLink::follow);
        if (!path) {
            return std::unexpected(path.error());
        }
        auto bytes = read_whole_file(*path, args.path);
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        return byte_values(*bytes);
    }

    static Outcome write_text_file(const FileScope& scope, const FileArgs& args) {
        auto path = admitted(scope, args.path, LastLink::follow);
        if (!path) {
            return std::unexpected(path.error());
        }
        return null_or_error(write_whole_file(*path, args.path, args.contents));
    }

    static Outcome remove(const FileScope& scope, const FileArgs& args) {
        auto path = admitted(scope, args.path, LastLink::keep);
        if (!path) {
            return std::unexpected(path.error());
        }
        return null_or_error(remove_path(*path, args.path, args.recursive));
    }

    // With `recursive`, every missing folder on the way is created, and each must lie in the
    // scope too.
    static Outcome mkdir(const FileScope& scope, const FileArgs& args) {
        auto path = admitted(scope, args.path, LastLink::follow);
        if (!path) {
            return std::unexpected(path.error());
        }
        std::vector<fs::path> missing{*path};
        if (args.recursive) {
            std::error_code error;
            if (fs::is_directory(*path, error)) {
                return "null";
            }
            for (fs::path up = path->parent_path();
                 up != up.root_path() && !fs::exists(fs::symlink_status(up, error));
                 up = up.parent_path()) {
                if (!scope.admits(up)) {
                    return std::unexpected(fmt::format(
                        "path not allowed on the configured file scope: {}", up.string()));
                }
                missing.push_back(up);
            }
        }
        for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
            auto made = make_directory(*folder, folder->string());
            if (!made) {
                return std::unexpected(made.error());
            }
        }
        return "null";
    }

    static Outcome stat(const FileScope& scope, const FileArgs& args) {
        auto path = admitted(scope, args.path, LastLink::follow);
        if (!path) {
            return std::unexpected(path.error());
        }
        return stat_json(*path, args.path);
    }

    static Outcome lstat(const FileScope& scope, const FileArgs& args) {
        auto path = admitted(scope, args.path, LastLink::keep);
        if (!path) {
            return std::unexpected(path.error());
        }
        return stat_json(*path, args.path);
    }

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

#include "appshell/plugins/fs/fs_plugin.hpp"

#include "appshell/core/command_arguments.hpp"
#include "appshell/core/task_runtime.hpp"
#include "appshell/plugins/fs/file_operations.hpp"
#include "appshell/plugins/fs/path_resolution.hpp"
#include "common/json/record.hpp"
#include "common/json/utf8.hpp"
#include "common/json/writer.hpp"

#include <algorithm>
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

// The real path behind the page's path, when the scope admits it.
std::expected<fs::path, std::string> admitted(const FileScope& scope, const std::string& path,
                                              LastLink last_link) {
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

// Each command acts on the admitted path; the page's own path names it in error texts.
Outcome exists(const fs::path& path, const FileArgs& args, const FileScope&) {
    auto found = path_exists(path, args.path);
    if (!found) {
        return std::unexpected(found.error());
    }
    return *found ? "true" : "false";
}

Outcome read_text_file(const fs::path& path, const FileArgs& args, const FileScope&) {
    auto bytes = read_whole_file(path, args.path);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (!zuvo::json::is_utf8(*bytes)) {
        return std::unexpected(fmt::format("file is not valid UTF-8 text: {}", args.path));
    }
    return zuvo::json::quote(*bytes);
}

Outcome read_file(const fs::path& path, const FileArgs& args, const FileScope&) {
    auto bytes = read_whole_file(path, args.path);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    return byte_values(*bytes);
}

Outcome write_text_file(const fs::path& path, const FileArgs& args, const FileScope&) {
    return null_or_error(write_whole_file(path, args.path, args.contents));
}

Outcome remove(const fs::path& path, const FileArgs& args, const FileScope&) {
    return null_or_error(remove_path(path, args.path, args.recursive));
}

// With `recursive`, every missing folder on the way is created, and each must lie in the
// scope too.
Outcome mkdir(const fs::path& path, const FileArgs& args, const FileScope& scope) {
    std::vector<fs::path> missing{path};
    if (args.recursive) {
        std::error_code error;
        if (fs::is_directory(path, error)) {
            return "null";
        }
        for (fs::path up = path.parent_path();
             up != up.root_path() && !fs::exists(fs::symlink_status(up, error));
             up = up.parent_path()) {
            if (!scope.admits(up)) {
                return std::unexpected(
                    fmt::format("path not allowed on the configured file scope: {}", up.string()));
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

Outcome stat(const fs::path& path, const FileArgs& args, const FileScope&) {
    return stat_json(path, args.path);
}

struct FileCommand {
    std::string_view name;
    // Removing and lstat act on a link as the last component; the rest on its target.
    LastLink last_link;
    Outcome (*run)(const fs::path& path, const FileArgs& args, const FileScope& scope);
};

constexpr FileCommand file_commands[] = {
    {"exists", LastLink::follow, exists},
    {"read_text_file", LastLink::follow, read_text_file},
    {"read_file", LastLink::follow, read_file},
    {"write_text_file", LastLink::follow, write_text_file},
    {"remove", LastLink::keep, remove},
    {"mkdir", LastLink::follow, mkdir},
    {"stat", LastLink::follow, stat},
    {"lstat", LastLink::keep, stat},
};

class FsPlugin final : public Plugin {
  public:
    FsPlugin(FsScope scope, ScopeFolders folders)
        : scope_(std::make_shared<const FileScope>(std::move(scope), std::move(folders))) {}

    std::string name() const override { return "fs"; }

    void invoke(std::string_view command, Invocation invocation, const AppHandle&) override {
        const Responder& responder = invocation.responder;
        const auto* found = std::ranges::find(file_commands, command, &FileCommand::name);
        if (found == std::ranges::end(file_commands)) {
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
                          [scope = scope_, found, args = std::move(*args), responder] {
                              auto path = admitted(*scope, args.path, found->last_link);
                              auto outcome = path ? found->run(*path, args, *scope)
                                                  : Outcome(std::unexpected(path.error()));
                              if (outcome) {
                                  responder.resolve(std::move(*outcome));
                              } else {
                                  responder.reject(std::move(outcome.error()));
                              }
                          });
    }

  private:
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

/*
 * Implements the "path" plugin: invoke wraps the payload in CommandArguments, answer picks the
 * command by name, reads its keys and hands them to the lexical helpers of path_text or to the
 * base-folder lookups, and the JSON text or refusal text goes back through the responder. Each
 * command reads its keys in a fixed order and stops at the first bad one, so that key's error is
 * the one reported. Nothing is kept between calls.
 */
#include "appshell/plugins/path/path_plugin.hpp"

#include "appshell/core/command_arguments.hpp"
#include "appshell/plugins/path/base_directories.hpp"
#include "appshell/plugins/path/path_text.hpp"
#include "common/json/utf8.hpp"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <vector>

namespace appshell {

namespace {

namespace json = boost::json;

// A list of texts, such as `paths`.
std::expected<std::vector<std::string>, std::string> texts(const CommandArguments& args,
                                                           std::string_view key) {
    // A missing key, a value that is not a sequence, or any element that is not a string comes
    // back as the error.
    return args.read(key, zuvo::json::sequence_of(zuvo::json::StringReader{}));
}

std::string text_json(std::string_view text) {
    // Quotes and escapes the text as a JSON string, so a path answer is a JSON string literal,
    // e.g. /tmp becomes "/tmp".
    return json::serialize(json::string(text));
}

std::expected<std::filesystem::path, std::string> named_directory(std::string_view name,
                                                                  const AppHandle& app) {
    if (name == "temp") {
        return temp_dir();
    }
    if (name == "localData") {
        return local_data_dir();
    }
    if (name == "appData") {
        return app.app_data_dir();
    }
    // Any other name, e.g. "document", is refused with the name in the text.
    return std::unexpected(fmt::format("Unknown base directory: {}", name));
}

// A folder's name comes from the environment, a byte string; the page's texts are UTF-8, so
// a name that is not could only reach it as the name of some other folder.
std::expected<std::filesystem::path, std::string> base_directory(std::string_view name,
                                                                 const AppHandle& app) {
    auto folder = named_directory(name, app);
    // Only a found folder is checked; a refusal from named_directory passes through unchanged.
    if (folder && !zuvo::json::is_utf8(folder->native())) {
        return std::unexpected(fmt::format("The {} folder's path is not UTF-8", name));
    }
    return folder;
}

std::expected<std::string, std::string> resolve_directory(const CommandArguments& args,
                                                          const AppHandle& app) {
    // Both keys are read before the folder is looked up, so a bad `path` is reported even when the
    // directory name is unknown.
    auto name = args.text("directory");
    if (!name) {
        return std::unexpected(name.error());
    }
    auto below = args.optional_text("path");
    if (!below) {
        return std::unexpected(below.error());
    }
    auto folder = base_directory(*name, app);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // An absent or null `path` becomes empty and join_paths skips it; an absolute `path` is
    // appended under the folder rather than replacing it, and normalising drops a trailing slash,
    // e.g. TMPDIR /var/tmp/u/ gives "/var/tmp/u".
    const std::vector<std::string> parts{folder->string(), below->value_or("")};
    return text_json(join_paths(parts));
}

std::expected<std::string, std::string> working_folder() {
    std::error_code error;
    // The error_code overload turns a failure into a refusal instead of an exception.
    auto folder = std::filesystem::current_path(error);
    if (error) {
        return std::unexpected("the working folder is unknown: " + error.message());
    }
    return folder.string();
}

// g++ 12's std::expected has no transform yet.
template <typename T, typename F>
std::expected<std::string, std::string> transformed(const std::expected<T, std::string>& value,
                                                    F operation) {
    if (!value) {
        return std::unexpected(value.error());
    }
    return operation(*value);
}

// The JSON answer of one command, or the text it is refused with.
std::expected<std::string, std::string> answer(std::string_view command,
                                               const CommandArguments& args, const AppHandle& app) {
    // Reads `path` only when a command calls this, after that command's other keys.
    auto path_answer = [&](auto operation) -> std::expected<std::string, std::string> {
        return transformed(args.text("path"), operation);
    };
    if (command == "resolve_directory") {
        return resolve_directory(args, app);
    }
    if (command == "join") {
        return transformed(texts(args, "paths"),
                           [](const auto& parts) { return text_json(join_paths(parts)); });
    }
    if (command == "resolve") {
        // `paths` is read first, so its error wins over an unknown working folder.
        auto parts = texts(args, "paths");
        if (!parts) {
            return std::unexpected(parts.error());
        }
        return transformed(working_folder(), [&](const auto& base) {
            return text_json(resolve_paths(*parts, base));
        });
    }
    if (command == "normalize") {
        return path_answer([](const auto& path) { return text_json(normalize_path(path)); });
    }
    if (command == "basename") {
        // A bad `ext` is reported before `path` is read.
        auto suffix = args.optional_text("ext");
        if (!suffix) {
            return std::unexpected(suffix.error());
        }
        return path_answer(
            [&](const auto& path) { return text_json(path_basename(path, suffix->value_or(""))); });
    }
    if (command == "dirname") {
        return path_answer([](const auto& path) { return text_json(path_dirname(path)); });
    }
    if (command == "extname") {
        return path_answer([](const auto& path) { return text_json(path_extname(path)); });
    }
    if (command == "is_absolute") {
        return path_answer([](const auto& path) {
            // A bare JSON boolean, not a quoted string.
            return std::string(path_is_absolute(path) ? "true" : "false");
        });
    }
    return std::unexpected(fmt::format("Command plugin:path|{} not found", command));
}

class PathPlugin : public Plugin {
  public:
    std::string name() const override { return "path"; }

    void invoke(std::string_view command, Invocation invocation, const AppHandle& app) override {
        // The command name goes into the argument errors, as in "invalid args `path` for command
        // `dirname`".
        const CommandArguments args(std::string(command), invocation.payload);
        auto result = answer(command, args, app);
        // Each invocation is answered exactly once, resolved or rejected.
        if (result) {
            invocation.responder.resolve(std::move(*result));
        } else {
            invocation.responder.reject(std::move(result.error()));
        }
    }
};

} // namespace

std::unique_ptr<Plugin> make_path_plugin() {
    return std::make_unique<PathPlugin>();
}

} // namespace appshell

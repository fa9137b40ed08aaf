#include "appshell/plugins/path/path_plugin.hpp"

#include "appshell/plugins/path/base_directories.hpp"
#include "appshell/plugins/path/path_text.hpp"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <vector>

namespace appshell {

namespace {

namespace json = boost::json;

// The arguments of one call; each reader says which key is wrong and how.
class Arguments {
  public:
    static std::expected<Arguments, std::string> read(std::string_view command,
                                                      const InvokePayload& payload) {
        const auto* args = std::get_if<JsonArgs>(&payload);
        boost::system::error_code error;
        auto value = args ? json::parse(args->text, error) : json::value();
        if (!args || error || !value.is_object()) {
            return std::unexpected(fmt::format(
                "Invalid arguments for plugin:path|{}: expected a JSON object", command));
        }
        return Arguments(command, std::move(value.as_object()));
    }

    std::expected<std::string, std::string> text(std::string_view key) const {
        const auto* value = args_.if_contains(key);
        if (value == nullptr || !value->is_string()) {
            return std::unexpected(wrong(key, "a text"));
        }
        return std::string(value->get_string());
    }

    // A text, or none when the key is absent or null.
    std::expected<std::string, std::string> optional_text(std::string_view key) const {
        const auto* value = args_.if_contains(key);
        if (value == nullptr || value->is_null()) {
            return std::string();
        }
        return text(key);
    }

    std::expected<std::vector<std::string>, std::string> texts(std::string_view key) const {
        const auto* value = args_.if_contains(key);
        if (value == nullptr || !value->is_array()) {
            return std::unexpected(wrong(key, "a list of texts"));
        }
        std::vector<std::string> texts;
        for (const auto& entry : value->get_array()) {
            if (!entry.is_string()) {
                return std::unexpected(wrong(key, "a list of texts"));
            }
            texts.emplace_back(entry.get_string());
        }
        return texts;
    }

  private:
    Arguments(std::string_view command, json::object args)
        : command_(command), args_(std::move(args)) {}

    std::string wrong(std::string_view key, std::string_view expected) const {
        return fmt::format("Invalid arguments for plugin:path|{}: `{}` must be {}", command_, key,
                           expected);
    }

    std::string command_;
    json::object args_;
};

std::string text_json(std::string_view text) {
    return json::serialize(json::string(text));
}

std::expected<std::filesystem::path, std::string> base_directory(std::string_view name,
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
    return std::unexpected(fmt::format("Unknown base directory: {}", name));
}

std::expected<std::string, std::string> resolve_directory(const Arguments& args,
                                                          const AppHandle& app) {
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
    const std::vector<std::string> parts{folder->string(), std::move(*below)};
    return text_json(join_paths(parts));
}

std::expected<std::string, std::string> working_folder() {
    std::error_code error;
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
std::expected<std::string, std::string> answer(std::string_view command, const Arguments& args,
                                               const AppHandle& app) {
    auto path_answer = [&](auto operation) -> std::expected<std::string, std::string> {
        return transformed(args.text("path"), operation);
    };
    if (command == "resolve_directory") {
        return resolve_directory(args, app);
    }
    if (command == "join") {
        return transformed(args.texts("paths"),
                           [](const auto& parts) { return text_json(join_paths(parts)); });
    }
    if (command == "resolve") {
        auto parts = args.texts("paths");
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
        auto suffix = args.optional_text("ext");
        if (!suffix) {
            return std::unexpected(suffix.error());
        }
        return path_answer(
            [&](const auto& path) { return text_json(path_basename(path, *suffix)); });
    }
    if (command == "dirname") {
        return path_answer([](const auto& path) { return text_json(path_dirname(path)); });
    }
    if (command == "extname") {
        return path_answer([](const auto& path) { return text_json(path_extname(path)); });
    }
    if (command == "is_absolute") {
        return path_answer([](const auto& path) {
            return std::string(path_is_absolute(path) ? "true" : "false");
        });
    }
    return std::unexpected(fmt::format("Command plugin:path|{} not found", command));
}

class PathPlugin : public Plugin {
  public:
    std::string name() const override { return "path"; }

    void invoke(std::string_view command, Invocation invocation, const AppHandle& app) override {
        const auto args = Arguments::read(command, invocation.payload);
        std::expected<std::string, std::string> result =
            args ? answer(command, *args, app) : std::unexpected(args.error());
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

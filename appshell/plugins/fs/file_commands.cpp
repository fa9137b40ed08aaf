/*
 * Runs the fs plugin's file commands by name through a fixed table. run_file_command finds the
 * name, has the scope admit the page's path, then calls the matching function with the admitted
 * path. Each function turns the file operation's result into JSON text: true or false, a quoted
 * string, a byte array, null or a stat object. Otherwise it passes the error text through.
 * is_file_command uses the same lookup, so the table alone decides which names count.
 */
#include "appshell/plugins/fs/file_commands.hpp"

#include "appshell/plugins/fs/file_operations.hpp"
#include "common/json/utf8.hpp"
#include "common/json/writer.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>

namespace appshell {
namespace {

using Outcome = std::expected<std::string, std::string>;

// Each byte is written as an unsigned decimal, 0 to 255, joined by commas. For example, the bytes
// 0x41 and 0xFF give "[65,255]", and no bytes give "[]". Up to four characters per byte ("255,")
// plus the brackets are reserved.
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

// Each command acts on the admitted path; the page's own path names it in error texts.
Outcome exists(const ScopedPath& path, const FileArgs& args, const FileScope&) {
    auto found = path_exists(path, args.path);
    if (!found) {
        return std::unexpected(found.error());
    }
    return *found ? "true" : "false";
}

// Bytes that are not UTF-8 are refused before quoting, so only valid text becomes a JSON string.
// read_file serves other contents.
Outcome read_text_file(const ScopedPath& path, const FileArgs& args, const FileScope&) {
    auto bytes = read_whole_file(path, args.path);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (!zuvo::json::is_utf8(*bytes)) {
        return std::unexpected(fmt::format("file is not valid UTF-8 text: {}", args.path));
    }
    return zuvo::json::quote(*bytes);
}

Outcome read_file(const ScopedPath& path, const FileArgs& args, const FileScope&) {
    auto bytes = read_whole_file(path, args.path);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    return byte_values(*bytes);
}

Outcome write_text_file(const ScopedPath& path, const FileArgs& args, const FileScope&) {
    return null_or_error(write_whole_file(path, args.path, args.contents));
}

Outcome remove(const ScopedPath& path, const FileArgs& args, const FileScope&) {
    return null_or_error(remove_path(path, args.path, args.recursive));
}

// Only the recursive form gets the scope, because it may create several folders and each must be
// admitted. The plain form creates just the last name.
Outcome mkdir(const ScopedPath& path, const FileArgs& args, const FileScope& scope) {
    return null_or_error(args.recursive ? make_directories(path, args.path, scope)
                                        : make_directory(path, args.path));
}

// stat refuses a link at the last name, while lstat reports the link itself. Both share stat_json.
Outcome stat(const ScopedPath& path, const FileArgs& args, const FileScope&) {
    return stat_json(path, args.path, LastLink::refuse);
}

Outcome lstat(const ScopedPath& path, const FileArgs& args, const FileScope&) {
    return stat_json(path, args.path, LastLink::describe);
}

struct FileCommand {
    std::string_view name;
    Outcome (*run)(const ScopedPath& path, const FileArgs& args, const FileScope& scope);
};

constexpr FileCommand file_commands[] = {
    {"exists", exists},       {"read_text_file", read_text_file},
    {"read_file", read_file}, {"write_text_file", write_text_file},
    {"remove", remove},       {"mkdir", mkdir},
    {"stat", stat},           {"lstat", lstat},
};

// Linear search over the table by name, with a projection. Returns a pointer into the table, or
// nullptr when the name is absent.
const FileCommand* find_command(std::string_view name) {
    const auto* found = std::ranges::find(file_commands, name, &FileCommand::name);
    return found == std::ranges::end(file_commands) ? nullptr : found;
}

} // namespace

bool is_file_command(std::string_view command) {
    return find_command(command) != nullptr;
}

// Unsupported names are refused before the scope sees the path. An admission failure is returned
// with its own text, and every command then receives the admitted path, never the raw one.
std::expected<std::string, std::string>
run_file_command(std::string_view command, const FileArgs& args, const FileScope& scope) {
    const FileCommand* found = find_command(command);
    if (found == nullptr) {
        return std::unexpected(fmt::format("plugin:fs|{} is not supported", command));
    }
    auto path = scope.admit(args.path);
    if (!path) {
        return std::unexpected(std::move(path.error()));
    }
    return found->run(*path, args, scope);
}

} // namespace appshell

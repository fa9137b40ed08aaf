/*
 * Does the plugin's path arithmetic on the text alone, splitting on '/'; normalize_path is the
 * last step of joining and resolving, while basename, dirname and extname work on the raw text
 * with trailing slashes stripped.
 */
#include "appshell/plugins/path/path_text.hpp"

#include <vector>

namespace appshell {

namespace {

std::string_view without_trailing_slashes(std::string_view path) {
    // Keeps a lone "/" so the root is not emptied.
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

} // namespace

bool path_is_absolute(std::string_view path) {
    return path.starts_with('/');
}

std::string normalize_path(std::string_view path) {
    const bool absolute = path_is_absolute(path);
    std::vector<std::string_view> kept;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // A ".." cancels the part before it unless that is itself ".."; with nothing to
            // cancel, a relative path keeps it and an absolute one drops it at the root, e.g.
            // ../a/../../b gives ../../b.
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else if (!absolute) {
                kept.push_back(part);
            }
            continue;
        }
        kept.push_back(part);
    }
    std::string normal = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        normal += (i == 0 ? "" : "/");
        normal += kept[i];
    }
    // A relative path whose parts all cancel, e.g. a/.., gives ".".
    return normal.empty() ? "." : normal;
}

std::string join_paths(std::span<const std::string> parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (part.empty()) {
            continue;
        }
        joined += joined.empty() ? "" : "/";
        joined += part;
    }
    // A later absolute part does not restart the path here, e.g. {a/, /b/} joins to a/b.
    return normalize_path(joined);
}

std::string resolve_paths(std::span<const std::string> parts, std::string_view base) {
    std::string resolved;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (part->empty()) {
            continue;
        }
        // Parts are prepended right to left until an absolute one ends the walk; only without one
        // is base used, e.g. {x, .., ..} on /work gives /.
        resolved = resolved.empty() ? *part : *part + "/" + resolved;
        if (path_is_absolute(*part)) {
            return normalize_path(resolved);
        }
    }
    return normalize_path(std::string(base) + "/" + resolved);
}

std::string path_basename(std::string_view path, std::string_view suffix) {
    path = without_trailing_slashes(path);
    if (path == "/") {
        return "";
    }
    // With no slash, rfind gives npos and npos + 1 wraps to 0, taking the whole text.
    auto name = path.substr(path.rfind('/') + 1);
    if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
        name.remove_suffix(suffix.size());
    }
    return std::string(name);
}

std::string path_dirname(std::string_view path) {
    path = without_trailing_slashes(path);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return std::string(without_trailing_slashes(path.substr(0, slash)));
}

std::string path_extname(std::string_view path) {
    const auto name = path_basename(path);
    const auto dot = name.rfind('.');
    // A dot at the front marks a hidden name, not an extension; a trailing dot gives an empty
    // extension.
    if (dot == std::string::npos || dot == 0) {
        return "";
    }
    return name.substr(dot + 1);
}

} // namespace appshell

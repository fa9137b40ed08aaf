/*
 * Walks an absolute path one component at a time from the root, calling lstat on each prefix, and
 * puts a symbolic link's target components in front of the names still pending, so later names
 * resolve from where the link led. A deque of pending names is the only work list, and resolved
 * grows or shrinks as names are taken off it. Once a component is missing, no more lookups happen
 * and the remaining names are appended as they stand. The count of links followed is capped for
 * the whole walk, and any lookup or read error other than a missing component ends it with a
 * message naming the input path.
 */
#include "appshell/plugins/fs/path_resolution.hpp"

#include "common/util/os_error.hpp"

#include <cerrno>
#include <deque>
#include <fmt/format.h>
#include <sys/stat.h>

namespace appshell {
namespace {

namespace fs = std::filesystem;

// As many links as the system itself follows in one path before it gives up.
constexpr int max_links = 40;

// Puts the path's components ahead of everything still pending, keeping their order; relative_path
// drops the root, so an absolute target adds no "/" name. For example, pending [c] and target
// "x/y" give [x, y, c].
void push_components_front(std::deque<std::string>& pending, const fs::path& path) {
    std::deque<std::string> components;
    for (const auto& part : path.relative_path()) {
        components.push_back(part.string());
    }
    pending.insert(pending.begin(), components.begin(), components.end());
}

// The message names the caller's path, not the partly resolved one.
std::string failure(const fs::path& path, int error) {
    return fmt::format("failed to resolve {}: {}", path.string(), zuvo::os_error_text(error));
}

} // namespace

std::expected<fs::path, std::string> resolve_path(const fs::path& path, LastLink last_link) {
    if (!path.is_absolute()) {
        return std::unexpected(fmt::format("path must be absolute: {}", path.string()));
    }
    std::deque<std::string> pending;
    push_components_front(pending, path);
    // Every pending name lacks a root, so each is appended below this.
    fs::path resolved = "/";
    bool missing = false;
    int links = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.front());
        pending.pop_front();
        // Empty names come from a trailing slash in the path or in a link target.
        if (name.empty() || name == ".") {
            continue;
        }
        if (name == "..") {
            // The parent of "/" is "/", so ".." at the root stays there. Because resolved already
            // holds where an earlier link led, ".." steps back from the target's folder, not from
            // the link's name.
            resolved = resolved.parent_path();
            continue;
        }
        fs::path next = resolved / name;
        // Judged after the pop: names spliced in from a link make a name taken earlier no longer
        // the last one.
        bool last = pending.empty();
        // Below a missing component nothing can exist, so names are appended without lookups; with
        // keep, the final name is appended unexamined so that a link there names itself.
        if (missing || (last && last_link == LastLink::keep)) {
            resolved = std::move(next);
            continue;
        }
        struct stat info {};
        // lstat, not stat, so that a link is seen as a link and not as its target.
        if (::lstat(next.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                return std::unexpected(failure(path, errno));
            }
            // Only ENOENT counts as missing; any other errno, such as ENOTDIR below a file, fails
            // the walk.
            missing = true;
            resolved = std::move(next);
            continue;
        }
        if (!S_ISLNK(info.st_mode)) {
            resolved = std::move(next);
            continue;
        }
        // Counts every link followed anywhere in the walk, not only nested ones: the 41st fails
        // with ELOOP.
        if (++links > max_links) {
            return std::unexpected(failure(path, ELOOP));
        }
        std::error_code error;
        fs::path target = fs::read_symlink(next, error);
        if (error) {
            return std::unexpected(failure(path, error.value()));
        }
        // An absolute target restarts at the root. A relative one stays in the link's folder,
        // since resolved does not yet hold the link's own name.
        if (target.is_absolute()) {
            resolved = "/";
        }
        // A dangling link's target is spliced in too; its missing part is then found by the lstat
        // of a later step.
        push_components_front(pending, target);
    }
    return resolved;
}

} // namespace appshell

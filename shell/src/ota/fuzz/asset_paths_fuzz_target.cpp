// The update's file table mapping: a manifest path is refused exactly by its rules, with
// its text; a path that passes lands inside the staging folder (or, with a drive, is seen
// as outside it) and names there the folders and file it spells; and a file's address is
// the folder address, its digest and nothing of the path but the extension.

#include "common/fuzz/check.hpp"
#include "shell/src/ota/asset_paths.hpp"

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zuvo::fuzz::check;
using namespace zuvo::ota;

// The same input is mapped into two folders with different names, so a destination that only works
// for one folder's spelling fails the check.
const fs::path staging = "/data/ota/bundles/.downloading-0123abcd";
const fs::path final_dir = "/data/ota/bundles/0123abcd";
constexpr std::string_view assets_url = "https://updates.example/v1/assets";
constexpr std::string_view digest =
    "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// A path is refused if it holds ".." anywhere (so "a..b" too), starts with '/', holds a backslash,
// or holds a control character: a byte below 0x20, DEL, or a C1 character as UTF-8 spells it (0xC2
// followed by 0x80 to 0x9F).
bool breaks_the_rules(std::string_view path) {
    if (path.find("..") != std::string_view::npos || path.starts_with('/') ||
        path.find('\\') != std::string_view::npos) {
        return true;
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        // At the last byte next is 0, so a lone 0xC2 at the end is no control character.
        const auto next = i + 1 < path.size() ? static_cast<unsigned char>(path[i + 1]) : 0;
        if (byte < 0x20 || byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F)) {
            return true;
        }
    }
    return false;
}

// A letter then a colon, as in "c:app.js", which breaks none of the rules above.
bool begins_with_drive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

// Splits on '/' and drops empty pieces, so "a//b/" gives {"a", "b"}. The loop runs while start <=
// size so the piece after the last slash is taken, and end + 1 passing size stops it.
std::vector<std::string> segments(std::string_view path) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= path.size();) {
        const auto end = std::min(path.find('/', start), path.size());
        if (end > start) {
            names.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return names;
}

// Component by component, after "." and ".." are resolved as the file system would
// resolve them without links.
bool lies_within(const fs::path& path, const fs::path& folder) {
    const auto normal = path.lexically_normal();
    auto p = normal.begin();
    // The folder's components must be a prefix of the normalized path's, so a path shorter than
    // the folder, or one whose ".." climbs above it, fails.
    for (const auto& component : folder) {
        if (p == normal.end() || *p != component) {
            return false;
        }
        ++p;
    }
    return true;
}

// Beyond is_inside, the components below the folder must be exactly the path's slash-separated
// pieces: "assets/app.js" must add "assets" and "app.js" and nothing else.
void check_destination(std::string_view path, const fs::path& folder) {
    const fs::path joined = join_asset_path(folder, path);
    if (begins_with_drive(path)) {
        check(!is_inside(joined, folder), "a path with a drive is outside the folder");
        return;
    }
    check(is_inside(joined, folder) && lies_within(joined, folder),
          "a path that passes its rules lands inside the folder");
    std::vector<std::string> below;
    auto component = joined.begin();
    // Skips as many components as the folder has; for an absolute folder the root "/" counts as
    // one, as std::filesystem iterates it.
    for (std::size_t skip = std::distance(folder.begin(), folder.end()); skip > 0; --skip) {
        ++component;
    }
    for (; component != joined.end(); ++component) {
        below.push_back(component->string());
    }
    check(below == segments(path), "the destination names the folders and file the path spells");
}

// The address must be the base, then either nothing or "." and the last name's extension. This
// runs on refused paths too.
void check_address(std::string_view path) {
    const std::string address = asset_address(assets_url, digest, path);
    const std::string base = std::string(assets_url) + "/" + std::string(digest);
    check(address.starts_with(base), "the address is the folder address and the digest");
    const std::string_view rest = std::string_view(address).substr(base.size());

    const auto slash = path.rfind('/');
    const auto last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = last.rfind('.');
    // A dot at the start of the last name is no extension, so ".hidden" adds nothing, while
    // "file." has its dot at 4 and adds a bare ".".
    const bool has_extension = dot != std::string_view::npos && dot != 0;
    if (!has_extension) {
        check(rest.empty() && !address_extension(path), "a name without an extension adds none");
        return;
    }
    check(rest == "." + std::string(last.substr(dot + 1)) &&
              address_extension(path) == last.substr(dot + 1),
          "the address ends in the last name's extension as given");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path = zuvo::fuzz::text_of(data, size);
    const auto checked = check_asset_path(path);
    // The inequality acts as an exclusive or: a path is accepted exactly when it breaks no rule.
    check(checked.has_value() != breaks_the_rules(path), "a path is refused exactly by its rules");
    if (!checked) {
        check(checked.error() == "Invalid asset path in manifest: " + std::string(path),
              "a refusal carries the path");
    } else {
        check(!has_control_character(path), "a path that passes holds no control character");
        check_destination(path, staging);
        check_destination(path, final_dir);
    }
    check_address(path);
    return 0;
}

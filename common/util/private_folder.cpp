/*
 * Creates folders for the owner alone and strips group and other rights from an existing tree.
 * create_private_folders walks up the path to create missing ancestors with 0700.
 * make_private_folder then opens the result once and hands the descriptor to tighten_contents,
 * which recurses by descriptor and never passes through links.
 */
#include "common/util/private_folder.hpp"

#include "common/util/no_follow.hpp"
#include "common/util/os_error.hpp"
#include "common/util/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

namespace zuvo {
namespace {

// These bits are removed everywhere; masking with 07700 keeps the owner's bits plus setuid, setgid
// and sticky, e.g. 0755 becomes 0700 and 01777 becomes 01700.
constexpr mode_t group_and_others = S_IRWXG | S_IRWXO;

// Takes the rights of group and others from everything in the open folder, depth first, on
// descriptors only, so a folder swapped for a link is not entered.
void tighten_contents(int folder) {
    // A folder that cannot be listed is left alone without an error, as other unchangeable entries
    // are.
    const auto names = folder_names(folder);
    if (!names) {
        return;
    }
    for (const auto& name : *names) {
        struct stat info {};
        // Links are skipped and never changed; an entry that is gone since the listing is skipped
        // as well.
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISLNK(info.st_mode)) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (const auto inner = open_folder_at(folder, name)) {
                // The mode is changed only when group or others hold bits, but the recursion runs
                // either way, so open entries deeper down are still found.
                if ((info.st_mode & group_and_others) != 0) {
                    (void)::fchmod(inner->get(), info.st_mode & 07700);
                }
                tighten_contents(inner->get());
            }
        } else if ((info.st_mode & group_and_others) != 0) {
            (void)::fchmodat(folder, name.c_str(), info.st_mode & 07700, AT_SYMLINK_NOFOLLOW);
        }
    }
}

} // namespace

std::expected<void, int> create_private_folders(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return {};
    }
    struct stat info {};
    // stat follows links, so a link to an existing folder counts as that folder and is left as it
    // is.
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? std::expected<void, int>{} : std::unexpected(ENOTDIR);
    }
    if (errno != ENOENT) {
        return std::unexpected(errno);
    }
    // The recursion ends at an empty parent_path, e.g. for a relative "a", or at "/", which
    // exists.
    if (auto parent = create_private_folders(folder.parent_path()); !parent) {
        return parent;
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
        // EEXIST means the folder appeared between the stat and the mkdir; it keeps whatever mode
        // it has.
        return errno == EEXIST ? std::expected<void, int>{} : std::unexpected(errno);
    }
    // mkdir's mode is cut by the umask, so chmod sets 0700 again.
    if (::chmod(folder.c_str(), 0700) != 0) {
        return std::unexpected(errno);
    }
    return {};
}

std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
    auto failure = [&folder](int error) {
        return std::unexpected(
            fmt::format("Failed to make {} private: {}", folder.string(), os_error_text(error)));
    };
    if (auto created = create_private_folders(folder); !created) {
        return failure(created.error());
    }
    // The folder itself may be a link the user made; what lies in it is walked without links.
    UniqueFd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!opened.valid() || ::fstat(opened.get(), &info) != 0) {
        return failure(errno);
    }
    if ((info.st_mode & group_and_others) != 0 &&
        ::fchmod(opened.get(), info.st_mode & 07700) != 0) {
        return failure(errno);
    }
    tighten_contents(opened.get());
    return {};
}

} // namespace zuvo

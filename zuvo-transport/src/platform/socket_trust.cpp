/*
 * Decides whether a Unix socket may belong to the daemon. Before connecting, it checks the owner
 * and mode of the folder and of the socket entry. After connecting, it checks the listener's
 * credentials. check_socket_entry does its work through one O_PATH handle on the folder, so the
 * folder's stat and the entry lookup refer to the same directory even if the folder's path is
 * swapped in between. check_listener reads SO_PEERCRED from the connected socket. Both return an
 * empty expected on success and share one trust rule and one error wording.
 */
#include "zuvo-transport/src/platform/socket_trust.hpp"

#include "common/util/os_error.hpp"
#include "common/util/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuvo::transport {

namespace {

// Trust is by effective uid: root or this process's own user. A socket owned by any other ordinary
// user fails.
bool trusted_uid(uid_t uid) {
    return uid == 0 || uid == ::geteuid();
}

std::unexpected<TransportError> untrusted(const std::string& reason) {
    return std::unexpected(
        TransportError{TransportError::Io{"Daemon socket is not trusted: " + reason}});
}

// It reads errno, so it must be called right after the failing system call, before anything else
// can overwrite errno.
std::unexpected<TransportError> system_error() {
    return std::unexpected(TransportError{TransportError::Io{os_error_text(errno)}});
}

} // namespace

std::expected<void, TransportError> check_socket_entry(const std::filesystem::path& folder,
                                                       const std::string& name) {
    const UniqueFd handle(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    // A failed open or a failed fstat is reported with errno's text, as a connect to a missing
    // folder would be.
    if (!handle.valid() || ::fstat(handle.get(), &status) != 0) {
        return system_error();
    }
    if (!trusted_uid(status.st_uid)) {
        return untrusted(
            fmt::format("the folder {} belongs to uid {}", folder.native(), status.st_uid));
    }
    // A sticky folder (1777) still lets anyone create a socket in it under a free name.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        // For example, mode 0755 or 0700 passes, while 0775 fails on the group bit alone.
        return untrusted(
            fmt::format("the folder {} can be written by group or others (mode {:04o})",
                        folder.native(), status.st_mode & 07777));
    }
    // The stat goes through the folder handle with AT_SYMLINK_NOFOLLOW, so the mode and owner
    // checked below are the entry's own.
    if (::fstatat(handle.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return system_error();
    }
    const auto socket = (folder / name).native();
    // A link would be judged in place of what it names, which may lie in any folder.
    if (!S_ISSOCK(status.st_mode)) {
        return untrusted(fmt::format("{} is not a socket", socket));
    }
    if (!trusted_uid(status.st_uid)) {
        return untrusted(fmt::format("the socket {} belongs to uid {}", socket, status.st_uid));
    }
    return {};
}

std::expected<void, TransportError> check_listener(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // The uid and pid come from the listener's side of this connected socket. If the call fails,
    // errno's text is returned.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return system_error();
    }
    if (!trusted_uid(peer.uid)) {
        return untrusted(
            fmt::format("the process listening on it runs as uid {} (pid {})", peer.uid, peer.pid));
    }
    return {};
}

} // namespace zuvo::transport

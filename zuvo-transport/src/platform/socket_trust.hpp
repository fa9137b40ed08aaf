#pragma once

// Who may be the daemon. Before anything is sent on a new connection: the socket's folder and
// the socket belong to root or to the user the client runs as, nobody else may write the
// folder (so nobody else can put a socket there), and the process that listens on it runs as
// root or as that user. Otherwise `TransportError::Io` "Daemon socket is not trusted: {reason}",
// the reason naming what failed, e.g. "the folder /tmp/x can be written by group or others
// (mode 1777)".

#include "zuvo-transport/src/client/errors.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace zuvo::transport {

// The folder and the entry `name` in it, read through one open handle of the folder and
// without following a link. A folder or entry that cannot be read fails with the system's
// text, as a connect to it would.
std::expected<void, TransportError> check_socket_entry(const std::filesystem::path& folder,
                                                       const std::string& name);

// The process listening on the connected socket `fd`, as the kernel recorded it.
std::expected<void, TransportError> check_listener(int fd);

} // namespace zuvo::transport

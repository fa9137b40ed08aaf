#pragma once

// Where pipes live on this platform: the pipe \\.\pipe\NAME is the Unix domain
// stream socket NAME in the pipe directory.

#include "zuvo-transport/src/client/errors.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zuvo::transport {

class PipeDirectory {
  public:
    // The build's pipe directory (zuvo::build_settings::pipe_dir, /run/zuvo).
    PipeDirectory();
    // Another directory, for tests and test peers.
    explicit PipeDirectory(std::filesystem::path directory);

    const std::filesystem::path& directory() const { return directory_; }

    // The socket path of a full pipe name (one that begins with PIPE_PREFIX).
    // A name that cannot be a file name in the directory, or whose path does not
    // fit a socket address, fails with `TransportError::Io`.
    std::expected<std::filesystem::path, TransportError>
    socket_path(std::string_view pipe_name) const;

    // Opens the pipe once, without waiting for it to appear: a missing socket
    // fails at once with `TransportError::Io` and the system's text. A socket
    // that may not be the daemon's (socket_trust.hpp) fails before anything is
    // sent, with "Daemon socket is not trusted: {reason}".
    boost::asio::awaitable<
        std::expected<boost::asio::local::stream_protocol::socket, TransportError>>
    open(std::string pipe_name) const;

  private:
    std::filesystem::path directory_;
};

} // namespace zuvo::transport

#include "zuvo-transport/src/platform/pipe_directory.hpp"

#include "common/util/os_error.hpp"
#include "zuvo-transport/src/platform/pipe_name.hpp"
#include "zuvo-transport/src/platform/socket_trust.hpp"
#include "zuvo_build_settings.hpp"

#include <boost/asio/this_coro.hpp>
#include <cerrno>
#include <sys/socket.h>
#include <sys/un.h>

namespace zuvo::transport {

namespace {

namespace asio = boost::asio;
using stream_protocol = asio::local::stream_protocol;

TransportError io_error(int code) {
    return TransportError{TransportError::Io{os_error_text(code)}};
}

} // namespace

PipeDirectory::PipeDirectory() : directory_(build_settings::pipe_dir) {}

PipeDirectory::PipeDirectory(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::expected<std::filesystem::path, TransportError>
PipeDirectory::socket_path(std::string_view pipe_name) const {
    if (!pipe_name.starts_with(PIPE_PREFIX)) {
        return std::unexpected(io_error(EINVAL));
    }
    const auto name = pipe_name.substr(PIPE_PREFIX.size());
    // The name becomes one file name in the directory: it can neither climb out
    // of it nor reach into a subfolder.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return std::unexpected(io_error(EINVAL));
    }
    auto path = directory_ / std::string(name);
    if (path.native().size() >= sizeof(sockaddr_un::sun_path)) {
        return std::unexpected(io_error(ENAMETOOLONG));
    }
    return path;
}

asio::awaitable<std::expected<stream_protocol::socket, TransportError>>
PipeDirectory::open(std::string pipe_name) const {
    auto path = socket_path(pipe_name);
    if (!path) {
        co_return std::unexpected(path.error());
    }
    // Only root or the user can change what the trusted folder holds, so the entry checked
    // here stays the one connected to below.
    if (auto entry = check_socket_entry(directory_, path->filename().native()); !entry) {
        co_return std::unexpected(entry.error());
    }
    stream_protocol::socket socket(co_await asio::this_coro::executor);
    boost::system::error_code error;
    socket.open(stream_protocol(), error);
    if (error) {
        co_return std::unexpected(TransportError::from(error));
    }
    // One non-blocking attempt. A local connect completes at once or fails at
    // once; a listener whose backlog is full (a busy pipe) answers EAGAIN, which
    // must not be waited on as if the connect were in progress.
    const stream_protocol::endpoint endpoint(path->native());
    socket.non_blocking(true, error);
    if (!error && ::connect(socket.native_handle(), endpoint.data(),
                            static_cast<socklen_t>(endpoint.size())) != 0) {
        error = boost::system::error_code(errno, boost::system::system_category());
    }
    if (!error) {
        socket.non_blocking(false, error);
    }
    if (error) {
        co_return std::unexpected(TransportError::from(error));
    }
    // Nothing has been written yet; an untrusted listener sees the connection close unused.
    if (auto listener = check_listener(socket.native_handle()); !listener) {
        co_return std::unexpected(listener.error());
    }
    co_return std::move(socket);
}

} // namespace zuvo::transport

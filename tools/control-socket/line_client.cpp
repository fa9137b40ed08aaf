/*
 * Client helpers for a test peer's control socket. send_line opens a Unix stream connection and
 * writes one newline-terminated command. LineReader then reads the answer, or a child's output,
 * line by line against a deadline. Unread bytes stay in its buffer between calls, so all lines
 * from one descriptor must go through one reader.
 */
#include "tools/control-socket/line_client.hpp"

#include "common/util/os_error.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zuvo::control_socket {

std::expected<std::string, std::string> LineReader::next(Clock::time_point deadline) {
    // Only bytes appended since the last search are scanned again, so a long line arriving in
    // pieces is not rescanned from its start.
    std::size_t searched = start_;
    for (;;) {
        if (const auto end = buffer_.find('\n', searched); end != std::string::npos) {
            std::string line = buffer_.substr(start_, end - start_);
            start_ = end + 1;
            return line;
        }
        // What was taken goes before the buffer grows.
        buffer_.erase(0, start_);
        start_ = 0;
        searched = buffer_.size();

        int wait = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // A deadline already past gives a zero wait, so poll only checks readiness instead of
            // blocking.
            wait = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
        }
        pollfd ready{fd_, POLLIN, 0};
        // Poll errors and timeouts both report no answer in time.
        if (::poll(&ready, 1, wait) <= 0) {
            return std::unexpected("no answer in time");
        }
        std::array<char, 64 * 1024> chunk;
        const auto n = ::read(fd_, chunk.data(), chunk.size());
        // Zero bytes means the peer closed the stream; a partial line left in the buffer is not
        // returned.
        if (n <= 0) {
            return std::unexpected(n == 0 ? "stream ended" : os_error_text(errno));
        }
        buffer_.append(chunk.data(), static_cast<std::size_t>(n));
    }
}

std::expected<UniqueFd, std::string> send_line(const std::filesystem::path& socket_path,
                                               std::string_view line) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return std::unexpected("socket: " + os_error_text(errno));
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Paths longer than sun_path are cut short, and the zeroed address keeps the final byte as the
    // terminator.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return std::unexpected("connect: " + os_error_text(errno));
    }
    const std::string request = std::string(line) + "\n";
    if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return std::unexpected("send: " + os_error_text(errno));
    }
    return fd;
}

} // namespace zuvo::control_socket

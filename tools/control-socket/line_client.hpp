// The client side of a test peer's control socket, and reading a peer's output by lines.
#pragma once

#include "common/util/unique_fd.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zuvo::control_socket {

using Clock = std::chrono::steady_clock;

// Reads byte by byte up to a line feed, waiting at most until `deadline` (never giving
// up with Clock::time_point::max()). The line comes without its line feed.
std::expected<std::string, std::string> read_line(int fd, Clock::time_point deadline);

// Connects to the control socket and sends one command line; the answer is then read
// from the socket given back.
std::expected<UniqueFd, std::string> send_line(const std::filesystem::path& socket_path,
                                               std::string_view line);

} // namespace zuvo::control_socket

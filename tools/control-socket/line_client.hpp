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

// Reads lines from a descriptor it does not own. It reads in chunks and keeps what
// came after a line for the next, so a peer's answers are read whole however long,
// and nothing is lost between lines.
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}

    // The next line without its line feed, waiting at most until `deadline` (never
    // giving up with Clock::time_point::max()).
    std::expected<std::string, std::string> next(Clock::time_point deadline);

  private:
    int fd_;
    std::string buffer_;
    // Where the next line starts in the buffer.
    std::size_t start_ = 0;
};

// Connects to the control socket and sends one command line; the answer is then read
// from the socket given back.
std::expected<UniqueFd, std::string> send_line(const std::filesystem::path& socket_path,
                                               std::string_view line);

} // namespace zuvo::control_socket

/*
 * Parses HTTP/1.1 requests off a socket for the test server, carrying leftover bytes in the
 * caller's buffer from one request to the next. read_request reads up to the blank line and splits
 * the head into method, target, path, query and headers. It answers 100 Continue when asked, then
 * reads the body by chunked encoding or by Content-Length. All body bytes pass through take_body,
 * which counts every byte but records at most the cap, so large uploads are measured without being
 * stored. A head that is too large or malformed, or a bad Content-Length, gives bad_request; any
 * read or write failure, including a malformed chunk, gives closed.
 */
#include "tools/http-server/request_reader.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <charconv>

namespace zuvo::test_http {
namespace {

// A head longer than this makes async_read_until fail with not_found, which read_request treats as
// a bad request.
constexpr std::size_t max_head_size = 64 * 1024;
// Bodies are read in pieces of at most this size, so memory stays bounded whatever Content-Length
// claims.
constexpr std::size_t read_piece = 64 * 1024;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Splits "METHOD target HTTP/1.1\r\nName: value\r\n..." into the request's fields.
bool parse_head(std::string_view head, Request& request) {
    // Without a CRLF, the whole head is taken as the request line.
    auto line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    auto first_space = line.find(' ');
    // If there is no first space, first_space + 1 wraps to 0, but that case is rejected just below
    // anyway.
    auto second_space = line.find(' ', first_space + 1);
    if (first_space == std::string_view::npos || second_space == std::string_view::npos ||
        !line.substr(second_space + 1).starts_with("HTTP/1.")) {
        return false;
    }
    request.method = line.substr(0, first_space);
    request.target = line.substr(first_space + 1, second_space - first_space - 1);
    auto question = request.target.find('?');
    request.path = request.target.substr(0, question);
    // Without a '?', the query is empty and the path is the whole target.
    request.query = question == std::string::npos ? "" : request.target.substr(question + 1);

    head.remove_prefix(line_end == std::string_view::npos ? head.size() : line_end + 2);
    while (!head.empty()) {
        line_end = head.find("\r\n");
        line = head.substr(0, line_end);
        head.remove_prefix(line_end == std::string_view::npos ? head.size() : line_end + 2);
        // The empty line ends the header lines.
        if (line.empty()) {
            break;
        }
        auto colon = line.find(':');
        // A line with no colon, or with an empty name, makes the whole request bad.
        if (colon == std::string_view::npos || colon == 0) {
            return false;
        }
        request.headers.push_back(
            {std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1)))});
    }
    return true;
}

std::optional<std::uint64_t> parse_number(std::string_view text, int base) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Rejects empty text, trailing characters and values beyond 64 bits: "12abc" gives nothing,
    // and "ff" in base 16 gives 255.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Moves body bytes into the request, keeping at most `cap` of them and counting all.
void take_body(Request& request, std::string_view bytes, std::size_t cap) {
    request.body_size += bytes.size();
    // With a cap of 10, 8 bytes held and 5 new bytes, 2 are kept while body_size grows by 5.
    if (request.body.size() < cap) {
        request.body.append(bytes.substr(0, cap - request.body.size()));
    }
}

// Reads exactly `count` body bytes, taking what `buffer` already holds first.
asio::awaitable<bool> read_exact(asio::ip::tcp::socket& socket, std::string& buffer,
                                 std::uint64_t count, Request& request, std::size_t cap) {
    // Bytes that arrived along with the head, or with an earlier chunk, are used before the socket
    // is read.
    auto from_buffer = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size()));
    take_body(request, std::string_view(buffer).substr(0, from_buffer), cap);
    buffer.erase(0, from_buffer);
    count -= from_buffer;
    std::string piece(read_piece, '\0');
    while (count > 0) {
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count, piece.size()));
        // async_read completes only when `want` bytes are in, unless ec is set.
        auto [ec, n] =
            co_await asio::async_read(socket, asio::buffer(piece.data(), want), use_tuple);
        if (ec) {
            co_return false;
        }
        take_body(request, std::string_view(piece.data(), n), cap);
        count -= n;
    }
    co_return true;
}

// Reads one CRLF-terminated line (without the CRLF) from the connection.
asio::awaitable<std::optional<std::string>> read_line(asio::ip::tcp::socket& socket,
                                                      std::string& buffer) {
    auto [ec, n] = co_await asio::async_read_until(
        socket, asio::dynamic_buffer(buffer, max_head_size), "\r\n", use_tuple);
    if (ec) {
        co_return std::nullopt;
    }
    // n includes the CRLF, so n - 2 drops it.
    std::string line = buffer.substr(0, n - 2);
    buffer.erase(0, n);
    co_return line;
}

asio::awaitable<bool> read_chunked(asio::ip::tcp::socket& socket, std::string& buffer,
                                   Request& request, std::size_t cap) {
    for (;;) {
        auto size_line = co_await read_line(socket, buffer);
        if (!size_line) {
            co_return false;
        }
        std::string_view size_text = *size_line;
        // Chunk extensions after ';' are ignored: "1a;name=x" means 26 bytes.
        size_text = trim(size_text.substr(0, size_text.find(';')));
        auto size = parse_number(size_text, 16);
        if (!size) {
            co_return false;
        }
        if (*size == 0) {
            // Trailers, up to the empty line.
            for (;;) {
                auto trailer = co_await read_line(socket, buffer);
                if (!trailer) {
                    co_return false;
                }
                if (trailer->empty()) {
                    co_return true;
                }
            }
        }
        bool read = co_await read_exact(socket, buffer, *size, request, cap);
        if (!read) {
            co_return false;
        }
        // Each chunk's data must be followed by a bare CRLF; anything else is a broken body.
        auto end = co_await read_line(socket, buffer);
        if (!end || !end->empty()) {
            co_return false;
        }
    }
}

} // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        // ASCII only: adding 32 lowers 'A' to 'Z', and other bytes compare unchanged;
        // ranges::equal also requires equal lengths.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

asio::awaitable<std::expected<Request, ReadEnd>>
read_request(asio::ip::tcp::socket& socket, std::string& buffer, std::size_t max_recorded_body) {
    auto [ec, head_size] = co_await asio::async_read_until(
        socket, asio::dynamic_buffer(buffer, max_head_size), "\r\n\r\n", use_tuple);
    // not_found means the size cap was reached before the blank line arrived.
    if (ec == asio::error::not_found) {
        co_return std::unexpected(ReadEnd::bad_request);
    }
    if (ec) {
        co_return std::unexpected(ReadEnd::closed);
    }
    Request request;
    bool parsed = parse_head(std::string_view(buffer).substr(0, head_size), request);
    // The head is erased whether or not it parsed; what follows stays for the body or the next
    // request.
    buffer.erase(0, head_size);
    if (!parsed) {
        co_return std::unexpected(ReadEnd::bad_request);
    }

    auto expect = request.header("Expect");
    if (expect && equal_ignoring_case(*expect, "100-continue")) {
        // This is sent before the body is read, because such clients wait for it before sending
        // their body.
        static constexpr std::string_view go_on = "HTTP/1.1 100 Continue\r\n\r\n";
        auto [write_ec, _] = co_await asio::async_write(socket, asio::buffer(go_on), use_tuple);
        if (write_ec) {
            co_return std::unexpected(ReadEnd::closed);
        }
    }

    bool body_read = true;
    auto encoding = request.header("Transfer-Encoding");
    auto length = request.header("Content-Length");
    // Chunked encoding takes precedence when both framing headers are present.
    if (encoding && equal_ignoring_case(*encoding, "chunked")) {
        body_read = co_await read_chunked(socket, buffer, request, max_recorded_body);
    } else if (length) {
        auto count = parse_number(*length, 10);
        if (!count) {
            co_return std::unexpected(ReadEnd::bad_request);
        }
        body_read = co_await read_exact(socket, buffer, *count, request, max_recorded_body);
    }
    // With no framing header, no body is read and the request ends at its head.
    if (!body_read) {
        co_return std::unexpected(ReadEnd::closed);
    }
    co_return request;
}

} // namespace zuvo::test_http

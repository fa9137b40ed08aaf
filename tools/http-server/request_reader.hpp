// Reads one HTTP/1.1 request (head and body) from a connection.
#pragma once

#include "tools/http-server/server.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <expected>
#include <string>

namespace zuvo::test_http {

enum class ReadEnd {
    closed,      // the peer closed the connection between requests (or mid-request)
    bad_request, // the bytes are not a request we can read
};

// `buffer` carries bytes read past the end of one request over to the next. Answers
// "100 Continue" when the request asks for it before reading the body.
asio::awaitable<std::expected<Request, ReadEnd>>
read_request(asio::ip::tcp::socket& socket, std::string& buffer, std::size_t max_recorded_body);

// Case-insensitive ASCII comparison, as header names are compared.
bool equal_ignoring_case(std::string_view a, std::string_view b);

} // namespace zuvo::test_http

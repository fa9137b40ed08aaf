/*
 * Writes one HTTP/1.1 response over a connection that the server's serve loop owns, with members
 * recording what has gone out. respond frames a whole Response by adding Content-Length, then
 * calls send_head, send_body and finish in that order. begin_head picks the framing: no body for
 * bodiless statuses or HEAD, the declared Content-Length, or chunked when neither a length nor a
 * Transfer-Encoding is given. Any write error closes the socket. complete then tells the serve
 * loop whether the connection can carry another request.
 */
#include "common/http/status.hpp"
#include "tools/http-server/request_reader.hpp"
#include "tools/http-server/server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <charconv>
#include <string>

namespace zuvo::test_http {
namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// The search is linear and the first match wins; names compare ignoring ASCII case, so
// "content-length" finds "Content-Length".
std::optional<std::string_view> find(const Headers& headers, std::string_view name) {
    for (const auto& header : headers) {
        if (equal_ignoring_case(header.name, name)) {
            return header.value;
        }
    }
    return std::nullopt;
}

bool has_no_body(int status, std::string_view method) {
    // 1xx, 204 and 304 responses, and any answer to HEAD, carry no body, so no length or chunks
    // are added for them.
    return (status >= 100 && status < 200) || status == 204 || status == 304 || method == "HEAD";
}

// The response's headers with a Content-Length for its body unless they frame it already.
// (Kept out of the coroutine: g++ 12 mishandles braced temporaries inside coroutine bodies.)
Headers framed(const Response& response, std::string_view method) {
    Headers headers = response.headers;
    // Framing the handler set itself is kept; a body "hello" with no framing headers gains
    // Content-Length: 5.
    if (!find(headers, "Content-Length") && !find(headers, "Transfer-Encoding") &&
        !has_no_body(response.status, method)) {
        headers.push_back({"Content-Length", std::to_string(response.body.size())});
    }
    return headers;
}

} // namespace

std::optional<std::string_view> Request::header(std::string_view name) const {
    return find(headers, name);
}

Exchange::Exchange(asio::ip::tcp::socket& socket, const Request& request)
    : socket_(socket), request_(request) {
    auto connection = request.header("Connection");
    // HTTP/1.1 keeps the connection open by default; only a client's "close" turns that off.
    keep_alive_ = !(connection && equal_ignoring_case(*connection, "close"));
}

asio::awaitable<bool> Exchange::write(std::string_view bytes) {
    // Once closed, nothing more is written and every later step reports false.
    if (closed_) {
        co_return false;
    }
    auto [ec, _] = co_await asio::async_write(socket_, asio::buffer(bytes), use_tuple);
    if (ec) {
        close();
        co_return false;
    }
    co_return true;
}

std::string Exchange::begin_head(int status, Headers headers) {
    head_sent_ = true;
    std::string head = "HTTP/1.1 " + std::to_string(status) + " ";
    // An unknown status still gets a reason phrase: 599 gives "HTTP/1.1 599 Status".
    head += http::reason_phrase(static_cast<unsigned>(status)).value_or("Status");
    head += "\r\n";
    auto length = find(headers, "Content-Length");
    if (has_no_body(status, request_.method)) {
        // With no body to follow, finish writes nothing, and complete sees length 0 with 0 bytes
        // sent.
        finished_ = true;
        length_ = 0;
    } else if (length) {
        std::uint64_t value = 0;
        std::from_chars(length->data(), length->data() + length->size(), value);
        // complete later compares sent_ against this declared length.
        length_ = value;
    } else if (!find(headers, "Transfer-Encoding")) {
        // With neither framing header, the body goes out in chunks and finish sends the last
        // chunk.
        headers.push_back({"Transfer-Encoding", "chunked"});
        chunked_ = true;
    }
    auto connection = find(headers, "Connection");
    // A handler's own Connection: close also ends the connection after this response.
    if (connection && equal_ignoring_case(*connection, "close")) {
        keep_alive_ = false;
    }
    for (const auto& header : headers) {
        head += header.name + ": " + header.value + "\r\n";
    }
    head += "\r\n";
    return head;
}

// The coroutines below keep every temporary out of their co_await expressions: g++ 12
// miscompiles those (see the note in server.hpp).
asio::awaitable<bool> Exchange::send_head(int status, Headers headers) {
    std::string head = begin_head(status, std::move(headers));
    bool sent = co_await write(head);
    co_return sent;
}

asio::awaitable<bool> Exchange::send_body(std::string_view bytes) {
    if (bytes.empty()) {
        // An empty write is skipped because, in chunked framing, an empty chunk would read as the
        // terminator.
        co_return !closed_;
    }
    // sent_ counts only body bytes, never the chunk framing around them.
    sent_ += bytes.size();
    if (chunked_) {
        char size[20];
        // The size is written in hex, and 20 chars hold any 64-bit value; 300 bytes become
        // "12c\r\n", the bytes, then "\r\n".
        auto end = std::to_chars(size, size + sizeof size, bytes.size(), 16).ptr;
        // frame_ is a member so its bytes stay alive across the co_await in write.
        frame_.assign(size, end);
        frame_ += "\r\n";
        frame_ += bytes;
        frame_ += "\r\n";
        bytes = frame_;
    }
    bool sent = co_await write(bytes);
    co_return sent;
}

asio::awaitable<bool> Exchange::finish() {
    // A repeated call does nothing, since serve calls finish after every handler, even after
    // respond has already finished.
    if (finished_) {
        co_return !closed_;
    }
    finished_ = true;
    // Content-Length framing has no terminator, so finish only marks the response done.
    if (!chunked_) {
        co_return !closed_;
    }
    std::string_view last = "0\r\n\r\n";
    bool sent = co_await write(last);
    co_return sent;
}

asio::awaitable<bool> Exchange::respond(Response response) {
    Headers headers = framed(response, request_.method);
    bool sent = co_await send_head(response.status, std::move(headers));
    // finished_ is already set when the head allows no body, so a body is never written in answer
    // to HEAD.
    if (sent && !finished_) {
        sent = co_await send_body(response.body);
    }
    if (sent) {
        sent = co_await finish();
    }
    co_return sent;
}

asio::awaitable<void> Exchange::sleep(std::chrono::steady_clock::duration duration) {
    // The timer uses the coroutine's own executor; as_tuple swallows the wait's error, so a
    // cancelled sleep just returns.
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(use_tuple);
}

void Exchange::close() {
    closed_ = true;
    boost::system::error_code ignored;
    // Errors are ignored because the peer may already be gone.
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

std::string Exchange::remote_address() const {
    boost::system::error_code ec;
    const auto peer = socket_.remote_endpoint(ec);
    // Returns an empty string when the socket has no peer, for example after close.
    return ec ? std::string() : peer.address().to_string();
}

bool Exchange::complete() const {
    // A closed connection, or one whose head never went out, cannot be reused.
    if (closed_ || !head_sent_) {
        return false;
    }
    if (chunked_) {
        return finished_;
    }
    // When not chunked, only exactly the declared length counts; a response with no length and no
    // chunking (for example, a handler's own Transfer-Encoding) is never complete.
    return length_ && sent_ == *length_;
}

namespace {

// The response is taken by value, so the coroutine owns its copy while suspended.
asio::awaitable<void> respond_with(Exchange& exchange, Response response) {
    co_await exchange.respond(std::move(response));
}

} // namespace

Handler reply(Response response) {
    // Not a coroutine itself: the answer is copied into each request's coroutine.
    return [response = std::move(response)](Exchange& exchange) {
        // Each request gets a fresh copy of response, so one Handler can answer many requests.
        return respond_with(exchange, response);
    };
}

} // namespace zuvo::test_http

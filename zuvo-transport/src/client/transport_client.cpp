#include "zuvo-transport/src/client/transport_client.hpp"

#include "zuvo-transport/src/client/frame.hpp"
#include "zuvo-transport/src/client/message_id.hpp"
#include "zuvo-transport/src/platform/pipe_name.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace zuvo::transport {

namespace {

namespace asio = boost::asio;
using stream_protocol = asio::local::stream_protocol;

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

std::uint64_t milliseconds_since_epoch() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto count = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

TransportError io_error(std::string text) {
    return TransportError{TransportError::Io{std::move(text)}};
}

asio::awaitable<std::expected<TransportClient, TransportError>>
open_client(std::string path, PipeDirectory directory) {
    auto name = pipe_name_for(path);
    if (!name) {
        co_return std::unexpected(name.error());
    }
    auto socket = co_await directory.open(std::move(*name));
    if (!socket) {
        co_return std::unexpected(socket.error());
    }
    co_return TransportClient(std::move(*socket));
}

} // namespace

TransportClient::TransportClient(stream_protocol::socket socket) : socket_(std::move(socket)) {
    write_buffer_.reserve(FrameBuffer::initial_capacity);
    // Writes go straight to the socket while it takes them (send_buffered).
    boost::system::error_code ignored;
    socket_.non_blocking(true, ignored);
}

void TransportClient::abandon() {
    // Only the system call, which is safe beside an operation in flight; the
    // socket object itself stays with its owner's thread.
    boost::system::error_code ignored;
    socket_.shutdown(stream_protocol::socket::shutdown_both, ignored);
}

asio::awaitable<std::expected<TransportClient, TransportError>>
transport_connect(std::string path, PipeDirectory directory) {
    using namespace asio::experimental::awaitable_operators;
    // The bound runs from before the path is examined to the open socket.
    asio::steady_timer deadline(co_await asio::this_coro::executor, CONNECT_TIMEOUT);
    auto outcome = co_await (open_client(std::move(path), std::move(directory)) ||
                             deadline.async_wait(use_tuple));
    if (outcome.index() == 1) {
        co_return std::unexpected(TransportError{TransportError::Timeout{}});
    }
    co_return std::move(std::get<0>(outcome));
}

asio::awaitable<std::expected<void, TransportError>> TransportClient::send_buffered() {
    // What the socket takes at once is written here, which for a request is
    // all of it: an asynchronous write that completes at once still makes a
    // round through the runtime's queue. Only a remainder the socket cannot
    // take now is awaited.
    std::size_t written = 0;
    boost::system::error_code error;
    while (written < write_buffer_.size() && !error) {
        written += socket_.write_some(asio::buffer(write_buffer_) + written, error);
    }
    if (error == asio::error::would_block || error == asio::error::try_again) {
        std::tie(error, std::ignore) =
            co_await asio::async_write(socket_, asio::buffer(write_buffer_) + written, use_tuple);
    }
    write_buffer_.clear();
    if (error) {
        co_return std::unexpected(TransportError::from(error));
    }
    co_return std::expected<void, TransportError>{};
}

asio::awaitable<std::expected<std::optional<Envelope>, TransportError>> TransportClient::receive() {
    // Decoding once more after the stream ended: a whole frame is still an
    // answer, a partial one is lost.
    auto decode_at_end = [this]() -> std::expected<std::optional<Envelope>, TransportError> {
        auto decoded = decode_frame(read_buffer_);
        if (decoded && !*decoded && !read_buffer_.empty()) {
            decoded = std::unexpected(io_error("bytes remaining on stream"));
        }
        if (!decoded) {
            error_reported_ = true;
        }
        return decoded;
    };

    for (;;) {
        if (error_reported_) {
            error_reported_ = false;
            worth_decoding_ = false;
            co_return std::nullopt;
        }
        if (worth_decoding_) {
            if (end_of_stream_) {
                co_return decode_at_end();
            }
            auto decoded = decode_frame(read_buffer_);
            if (!decoded) {
                error_reported_ = true;
                co_return decoded;
            }
            if (*decoded) {
                co_return decoded;
            }
            worth_decoding_ = false;
        }

        // One attempt per read: the runtime reads at once what has arrived and
        // waits only on an empty socket. A read of our own before it would
        // make two attempts of every read that has to wait.
        const auto space = read_buffer_.prepare();
        auto [error, count] =
            co_await socket_.async_read_some(asio::buffer(space.data(), space.size()), use_tuple);
        if (error && error != asio::error::eof) {
            error_reported_ = true;
            co_return std::unexpected(TransportError::from(error));
        }
        if (count == 0) {
            if (end_of_stream_) {
                co_return std::nullopt;
            }
            end_of_stream_ = true;
        } else {
            read_buffer_.commit(count);
            end_of_stream_ = false;
        }
        worth_decoding_ = true;
    }
}

asio::awaitable<std::expected<DaemonResponse, TransportError>>
transport_request(TransportClient& client, Message message) {
    auto id = new_message_id();
    if (!id) {
        co_return std::unexpected(io_error(id.error()));
    }
    const Envelope envelope{*id, std::move(message), milliseconds_since_epoch()};

    // Send every byte before reading the answer; a failure here is reported as
    // an I/O error around the failure's own text.
    if (auto encoded = encode_frame(envelope, client.write_buffer_); !encoded) {
        client.write_buffer_.clear();
        co_return std::unexpected(io_error(encoded.error().display()));
    }
    if (auto sent = co_await client.send_buffered(); !sent) {
        co_return std::unexpected(io_error(sent.error().display()));
    }

    auto received = co_await client.receive();
    if (!received) {
        co_return std::unexpected(std::move(received.error()));
    }
    if (!*received) {
        co_return std::unexpected(TransportError{TransportError::ConnectionLost{}});
    }
    // Answers are matched to requests by order alone; the id is not compared.
    auto& answer = (*received)->message.value;
    if (auto* response = std::get_if<Message::Response>(&answer)) {
        co_return std::move(response->response);
    }
    co_return std::unexpected(TransportError{TransportError::Protocol{"Expected response"}});
}

} // namespace zuvo::transport

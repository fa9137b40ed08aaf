#pragma once

// The client end of the daemon link: one connection, one request at a time,
// answers matched to requests by order.

#include "zuvo-transport/src/client/errors.hpp"
#include "zuvo-transport/src/client/frame_buffer.hpp"
#include "zuvo-transport/src/client/message_codec.hpp"
#include "zuvo-transport/src/client/messages.hpp"
#include "zuvo-transport/src/platform/pipe_directory.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <chrono>
#include <expected>
#include <optional>
#include <string>

namespace zuvo::transport {

// The bound around the whole of `transport_connect`.
inline constexpr std::chrono::seconds CONNECT_TIMEOUT{5};

// One open connection, owned by exactly one user. Dropping it closes the
// socket. After any error from `transport_request` it is not used again.
class TransportClient {
  public:
    explicit TransportClient(boost::asio::local::stream_protocol::socket socket);

    TransportClient(TransportClient&&) = default;
    TransportClient& operator=(TransportClient&&) = default;
    TransportClient(const TransportClient&) = delete;
    TransportClient& operator=(const TransportClient&) = delete;

    // Shuts the connection down in both directions. Callable from any thread
    // while a request is in flight, which then fails as on a broken link; the
    // owner drops the client afterwards. For a caller's own time limit.
    void abandon();

  private:
    friend boost::asio::awaitable<std::expected<DaemonResponse, TransportError>>
    transport_request(TransportClient& client, Message message);

    // The next decoded Envelope, nothing at the end of the stream, or an error.
    boost::asio::awaitable<std::expected<std::optional<Envelope>, TransportError>> receive();
    // Writes the whole write buffer.
    boost::asio::awaitable<std::expected<void, TransportError>> send_buffered();

    boost::asio::local::stream_protocol::socket socket_;
    FrameBuffer read_buffer_;
    Bytes write_buffer_;
    // The reader's flags, kept across requests.
    bool end_of_stream_ = false;
    bool worth_decoding_ = false;
    bool error_reported_ = false;
};

// Opens the pipe named by `path` (see `pipe_name_for`) in `directory`, all of it
// under CONNECT_TIMEOUT (`TransportError::Timeout`). Runs on the calling
// coroutine's executor.
boost::asio::awaitable<std::expected<TransportClient, TransportError>>
transport_connect(std::string path, PipeDirectory directory = PipeDirectory{});

// Sends `message` in a new Envelope and gives the DaemonResponse of the next
// message that arrives: "Expected response" (Protocol) when that is a request,
// `ConnectionLost` when the stream ends between frames.
boost::asio::awaitable<std::expected<DaemonResponse, TransportError>>
transport_request(TransportClient& client, Message message);

} // namespace zuvo::transport

// A response whose head has arrived and whose body is still on its way.
#pragma once

#include "common/http/error.hpp"
#include "common/http/headers.hpp"

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace zuvo::http {

namespace detail {
class Engine;
class Transfer;
} // namespace detail

// The bytes of one body chunk; empty at the end of the body.
using Chunk = std::span<const std::byte>;

// Move-only. The body is read either chunk by chunk or whole, by one awaiting coroutine at a
// time. While nobody awaits the next chunk the transfer pauses, so an unread body costs one
// receive buffer, never more. Dropping (or destroying) the response cancels the transfer.
class Response {
  public:
    Response() = default;
    Response(Response&&) noexcept = default;
    Response& operator=(Response&& other) noexcept;
    ~Response();

    unsigned status() const { return status_; }
    const Headers& headers() const { return headers_; }
    // The address that answered, after redirects.
    const std::string& url() const { return url_; }

    // The next piece of the body, valid until the next call on this response; an empty chunk
    // means the body is complete. `timeout` bounds this one wait and ends only the wait: the
    // body may be read on afterwards.
    boost::asio::awaitable<std::expected<Chunk, HttpError>>
    next_chunk(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // The rest of the body; a body longer than `max_bytes` fails (kind body) and ends the
    // transfer. `timeout` bounds the wait; when it runs out first the transfer ends and the
    // read fails (kind timeout).
    boost::asio::awaitable<std::expected<std::string, HttpError>>
    read_all(std::size_t max_bytes,
             std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Cancels the transfer and frees its connection and buffers; reading afterwards fails.
    void drop();

  private:
    friend class detail::Transfer;
    Response(std::shared_ptr<detail::Engine> engine, std::shared_ptr<detail::Transfer> transfer,
             unsigned status, Headers headers, std::string url, bool complete);

    std::shared_ptr<detail::Engine> engine_{};
    std::shared_ptr<detail::Transfer> transfer_{};
    unsigned status_ = 0;
    Headers headers_{};
    std::string url_{};
    // The transfer had ended when the head came: the body is read here, with no trip to the
    // network thread.
    bool complete_ = false;
};

} // namespace zuvo::http

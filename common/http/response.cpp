/*
 * Response holds a head that has been read and a shared transfer, plus the engine used to post
 * work to the network thread. Each read either takes what an already-ended transfer holds
 * (complete_) or hands a start function to on_network_thread. drop releases both pointers, so a
 * moved-from or dropped response fails every later read as cancelled.
 */
#include "common/http/response.hpp"

#include "common/http/detail/failure_text.hpp"
#include "common/http/detail/operation.hpp"

namespace zuvo::http {

using detail::Completion;
using detail::Transfer;

Response::Response(std::shared_ptr<detail::Engine> engine, std::shared_ptr<Transfer> transfer,
                   unsigned status, Headers headers, std::string url, bool complete)
    : engine_(std::move(engine)), transfer_(std::move(transfer)), status_(status),
      headers_(std::move(headers)), url_(std::move(url)), complete_(complete) {}

Response& Response::operator=(Response&& other) noexcept {
    if (this != &other) {
        // The old transfer is released first, so assigning over a live response cancels its
        // unfinished transfer, as destruction would.
        drop();
        engine_ = std::move(other.engine_);
        transfer_ = std::move(other.transfer_);
        status_ = other.status_;
        headers_ = std::move(other.headers_);
        url_ = std::move(other.url_);
        // other's transfer_ and engine_ are null after the moves, so its own drop posts nothing
        // and its reads fail as cancelled.
        complete_ = other.complete_;
    }
    return *this;
}

Response::~Response() {
    drop();
}

void Response::drop() {
    if (transfer_ && !complete_) {
        // The transfer ends (and is freed) on the network thread.
        engine_->post([transfer = std::move(transfer_)] { transfer->drop(); });
    }
    // A transfer that had ended is the network thread's no more: it is let go here, with no
    // wake-up of that thread.
    transfer_.reset();
    engine_.reset();
}

boost::asio::awaitable<std::expected<Chunk, HttpError>>
Response::next_chunk(std::optional<std::chrono::milliseconds> timeout) {
    if (!transfer_) {
        co_return std::unexpected(detail::cancelled_error());
    }
    if (complete_) {
        co_return *transfer_->ready_chunk();
    }
    // The deadline is computed when the read is called, not when the network thread runs the start
    // function, so time spent queued counts against timeout.
    auto start =
        [deadline = detail::deadline_after(timeout)](Transfer& transfer, std::uint64_t id,
                                                     Completion<Transfer::ChunkResult> completion) {
            transfer.await_chunk(id, std::move(completion), deadline);
        };
    auto operation =
        detail::on_network_thread<Transfer::ChunkResult>(engine_, transfer_, std::move(start));
    auto chunk = co_await std::move(operation);
    co_return chunk;
}

boost::asio::awaitable<std::expected<std::string, HttpError>>
Response::read_all(std::size_t max_bytes, std::optional<std::chrono::milliseconds> timeout) {
    if (!transfer_) {
        co_return std::unexpected(detail::cancelled_error());
    }
    if (complete_) {
        co_return *transfer_->ready_body(max_bytes);
    }
    // max_bytes travels with the start function, so the transfer can be ended once the body
    // outgrows it.
    auto start = [max_bytes, deadline = detail::deadline_after(timeout)](
                     Transfer& transfer, std::uint64_t id,
                     Completion<Transfer::BodyResult> completion) {
        transfer.await_body(id, std::move(completion), max_bytes, deadline);
    };
    auto operation =
        detail::on_network_thread<Transfer::BodyResult>(engine_, transfer_, std::move(start));
    auto body = co_await std::move(operation);
    co_return body;
}

} // namespace zuvo::http

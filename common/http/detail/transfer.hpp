// One request on its way: curl's easy handle, what it has received, and who waits for what.
// Everything but `create` runs on the network thread.
#pragma once

#include "common/http/detail/completion.hpp"
#include "common/http/error.hpp"
#include "common/http/request.hpp"
#include "common/http/response.hpp"

#include <chrono>
#include <cstdint>
#include <curl/curl.h>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace zuvo::http {
struct ClientOptions;
}

namespace zuvo::http::detail {

class Engine;

class Transfer : public std::enable_shared_from_this<Transfer> {
  public:
    using HeadResult = std::expected<Response, HttpError>;
    using ChunkResult = std::expected<Chunk, HttpError>;
    using BodyResult = std::expected<std::string, HttpError>;
    using Clock = std::chrono::steady_clock;

    // Checks the request and prepares the handle; fails with kind `builder`.
    static std::expected<std::shared_ptr<Transfer>, HttpError>
    create(Engine& engine, const ClientOptions& options, Request request);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* easy() const { return easy_.get(); }

    void await_head(std::uint64_t id, Completion<HeadResult> completion);
    void await_chunk(std::uint64_t id, Completion<ChunkResult> completion,
                     std::optional<std::chrono::milliseconds> timeout);
    void await_body(std::uint64_t id, Completion<BodyResult> completion, std::size_t max_bytes);
    // Ends the wait `id`; a cancelled head or body wait ends the transfer too.
    void cancel(std::uint64_t id);
    void drop();

    // From the engine: curl is done with the handle (already out of the multi handle).
    void finish(CURLcode result);
    // From the engine when it shuts down.
    void abandon();
    // The chunk wait's time-out, if one is running.
    std::optional<Clock::time_point> deadline() const;
    void expire(Clock::time_point now);

  private:
    struct EasyDeleter {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    struct ListDeleter {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };

    Transfer(Engine& engine, Request request, CURL* easy);
    std::optional<HttpError> configure(const ClientOptions& options);

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    std::size_t take_header_line(std::string_view line);
    std::size_t take_body(std::string_view bytes);
    void head_block_ended();
    void deliver_head();
    void resume();
    void stop();
    void fail_waits(const HttpError& error);
    HttpError failure(CURLcode result) const;
    Chunk handed_out() const;

    Engine& engine_;
    Request request_;
    std::optional<std::chrono::milliseconds> connect_timeout_{};
    std::optional<std::chrono::milliseconds> timeout_{};
    std::unique_ptr<CURL, EasyDeleter> easy_;
    std::unique_ptr<curl_slist, ListDeleter> header_list_{};
    char error_buffer_[CURL_ERROR_SIZE] = {};

    bool running_ = false;
    bool finished_ = false;
    bool paused_ = false;
    bool head_delivered_ = false;
    std::optional<HttpError> error_{};
    std::optional<std::size_t> exceeded_limit_{};

    Headers received_headers_{};
    // Body that arrived while nobody waited (up to a bound), and the chunk last handed out; the
    // two swap, so reading allocates nothing once they have grown.
    std::string inbox_{};
    std::string handed_{};
    std::string collected_{};
    std::size_t body_limit_ = 0;

    Completion<HeadResult> head_{};
    std::uint64_t head_id_ = 0;
    Completion<ChunkResult> chunk_{};
    std::uint64_t chunk_id_ = 0;
    std::optional<Clock::time_point> chunk_deadline_{};
    Completion<BodyResult> body_{};
    std::uint64_t body_id_ = 0;
};

} // namespace zuvo::http::detail

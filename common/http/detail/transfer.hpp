// One request on its way: curl's easy handle, what it has received, and who waits for what.
// Everything but `create` runs on the network thread, with one exception: a response whose
// transfer had ended by the time its head went out reads the rest (`ready_chunk`,
// `ready_body`) and lets the transfer go on its own side, since the network thread is done
// with such a transfer.
#pragma once

#include "common/http/detail/completion.hpp"
#include "common/http/detail/head_reader.hpp"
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

    // Each wait may carry a deadline: past it, a chunk wait fails alone, a head or body wait
    // ends the transfer too.
    using Deadline = std::optional<Clock::time_point>;
    void await_head(std::uint64_t id, Completion<HeadResult> completion, Deadline deadline);
    void await_chunk(std::uint64_t id, Completion<ChunkResult> completion, Deadline deadline);
    void await_body(std::uint64_t id, Completion<BodyResult> completion, std::size_t max_bytes,
                    Deadline deadline);
    // Ends the wait `id`; a cancelled head or body wait ends the transfer too.
    void cancel(std::uint64_t id);
    void drop();

    // What a chunk or body wait gets at once, if anything: body already held, or the end.
    std::optional<ChunkResult> ready_chunk();
    std::optional<BodyResult> ready_body(std::size_t max_bytes);

    // From the engine: curl is done with the handle (already out of the multi handle).
    void finish(CURLcode result);
    // From the engine when it shuts down.
    void abandon();
    // The running wait's deadline, if it has one.
    Deadline deadline() const;
    // From the engine after each pass over the transfers: hands out a head that has arrived
    // and ends a wait whose time is up. A head waits for the end of the pass, so that a
    // response that ended in the same pass goes out whole.
    void after_pass(Clock::time_point now);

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
    void deliver_head();
    // Ends the running wait with `error`: a chunk wait alone, a head or body wait with the
    // transfer.
    void end_wait(const HttpError& error);
    void resume();
    void stop();
    void fail_waits(const HttpError& error);
    HttpError failure(CURLcode result) const;
    // The address that answered, after redirects.
    std::string effective_url() const;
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
    bool head_received_ = false;
    bool head_delivered_ = false;
    std::optional<HttpError> error_{};
    std::optional<std::size_t> exceeded_limit_{};

    HeadReader head_reader_;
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
    Deadline wait_deadline_{};
    Completion<BodyResult> body_{};
    std::uint64_t body_id_ = 0;
};

} // namespace zuvo::http::detail

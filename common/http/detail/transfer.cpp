/*
 * Drives one curl easy handle from set-up to its end and hands what it receives to whichever
 * coroutine waits. `create` checks the request, then `configure` points curl's header and body
 * callbacks at this object. Header lines feed the head reader; body bytes go to a body wait, to a
 * waiting chunk reader, into the inbox, or pause curl when the inbox is full. The engine calls
 * `after_pass` after each pass, which hands out an arrived head and ends waits past their
 * deadline, and `finish` once curl is done. A chunk or body wait started while one runs fails at
 * once.
 */
#include "common/http/detail/transfer.hpp"

#include "common/http/client.hpp"
#include "common/http/detail/engine.hpp"
#include "common/http/detail/failure_text.hpp"
#include "common/http/field_check.hpp"

#include <fmt/format.h>
#include <utility>
#include <vector>

namespace zuvo::http::detail {
namespace {

// Large enough that a fast loopback transfer needs few callbacks.
constexpr long receive_buffer_size = 512 * 1024;
// The same for what goes out: a large body leaves in few sends and few wake-ups. A body up to
// curl's default buffer goes out with the head and needs none of its own.
constexpr long send_buffer_size = 512 * 1024;
// Compared with the request body in configure: a body no larger than this keeps curl's own upload
// buffer.
constexpr std::size_t default_send_buffer_size = 64 * 1024;
// What may gather while the reader is busy: it then takes all of it in one hand-over, so a
// fast body costs few thread hops. Beyond this the transfer pauses.
constexpr std::size_t inbox_capacity = 2 * receive_buffer_size;
// Passed to CURLOPT_MAXREDIRS, so curl fails the transfer on a redirect beyond the tenth.
constexpr long max_redirects = 10;

// Only http and https, with a scheme and a host: anything else is refused before curl sees it.
std::optional<HttpError> check_url(const std::string& url) {
    // The parser handle is released by curl_url_cleanup on every return path.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed) {
        return builder_error("out of memory");
    }
    // A URL curl cannot parse is refused with the URL and curl's text for the code.
    if (CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); code) {
        return builder_error(fmt::format("invalid URL ({}): {}", url, curl_url_strerror(code)));
    }
    char* scheme = nullptr;
    // A scheme curl cannot report is refused like a disallowed one.
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
        return builder_error(url, "URL scheme is not allowed");
    }
    std::string_view name(scheme);
    bool allowed = name == "http" || name == "https";
    // `name` points into curl's string, so the comparison is made before curl_free releases it.
    curl_free(scheme);
    if (!allowed) {
        return builder_error(url, "URL scheme is not allowed");
    }
    return std::nullopt;
}

} // namespace

std::expected<std::shared_ptr<Transfer>, HttpError>
Transfer::create(Engine& engine, const ClientOptions& options, Request request) {
    // Both checks run before the easy handle exists, so a refused request leaves no handle to
    // clean up.
    if (auto fault = check_url(request.url)) {
        return std::unexpected(*fault);
    }
    if (auto fault = check_fields(request)) {
        return std::unexpected(*fault);
    }
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        return std::unexpected(builder_error("out of memory"));
    }
    // From here the easy handle is owned by the transfer and freed with it, also when configure
    // fails and the shared pointer is dropped.
    std::shared_ptr<Transfer> transfer(new Transfer(engine, std::move(request), easy));
    if (auto fault = transfer->configure(options)) {
        return std::unexpected(*fault);
    }
    return transfer;
}

// The reader is told of a HEAD request so it asks no framing of a body that never comes.
Transfer::Transfer(Engine& engine, Request request, CURL* easy)
    : engine_(engine), request_(std::move(request)), easy_(easy),
      head_reader_(request_.method == "HEAD") {}

Transfer::~Transfer() = default;

std::optional<HttpError> Transfer::configure(const ClientOptions& options) {
    // Kept for failure(), which compares them to tell a connect time-out from the whole-request
    // one.
    connect_timeout_ = options.connect_timeout;
    timeout_ = options.timeout;
    CURL* easy = easy_.get();
    bool ok = true;
    // Once one setopt fails, the && skips every later call, and the single check at the end
    // reports it.
    auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, request_.url.c_str());
    set(CURLOPT_PRIVATE, static_cast<void*>(this));
    set(CURLOPT_ERRORBUFFER, error_buffer_);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, max_redirects);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Without reuse, curl closes the connection after this transfer instead of keeping it for
    // another.
    if (!request_.reuse_connection) {
        set(CURLOPT_FORBID_REUSE, 1L);
    }
    set(CURLOPT_BUFFERSIZE, receive_buffer_size);
    // Example: a 100 KiB body is past 64 KiB, so curl gets a 512 KiB upload buffer; a 10 KiB body
    // keeps the default.
    if (request_.body && request_.body->size() > default_send_buffer_size) {
        set(CURLOPT_UPLOAD_BUFFERSIZE, send_buffer_size);
    }
    set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    // An unset time-out leaves the curl option untouched; the millisecond count is narrowed to the
    // long curl takes.
    if (options.connect_timeout) {
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout->count()));
    }
    if (options.timeout) {
        set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout->count()));
    }
    if (!options.user_agent.empty()) {
        set(CURLOPT_USERAGENT, options.user_agent.c_str());
    }
    if (options.proxy) {
        // An explicit proxy also sets the environment's no_proxy list aside.
        set(CURLOPT_PROXY, options.proxy->c_str());
        set(CURLOPT_NOPROXY, "");
    }

    const std::string& method = request_.method;
    const std::optional<std::string>& body = request_.body;
    // Example traces: HEAD sends no body and reads none; PUT with a body goes out as POST fields
    // renamed to PUT; DELETE without a body is only renamed; GET without a body needs no option.
    if (method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (method == "POST" || body) {
        // A POST without a body still says Content-Length: 0.
        static const char empty[] = "";
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
        set(CURLOPT_POSTFIELDS, body ? body->data() : empty);
        if (method != "POST") {
            set(CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    } else if (method != "GET") {
        set(CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // Our fields ("Name;" is curl's syntax for an empty one), then the removal ("Name:") of two
    // that curl would add on its own: a form Content-Type, and "Expect: 100-continue", a wait
    // for an answer that many servers never send.
    std::vector<std::string> lines;
    // Example: {X-Id, ""} becomes "X-Id;" and {X-Id, "7"} becomes "X-Id: 7".
    for (const auto& field : request_.headers) {
        lines.push_back(field.value.empty() ? field.name + ";" : field.name + ": " + field.value);
    }
    // A caller's own Content-Type or Expect field is left to stand, so curl's default is removed
    // only when the caller gave none.
    if (body && !find_header(request_.headers, "Content-Type")) {
        lines.push_back("Content-Type:");
    }
    if (!find_header(request_.headers, "Expect")) {
        lines.push_back("Expect:");
    }
    curl_slist* list = nullptr;
    for (const auto& line : lines) {
        curl_slist* longer = curl_slist_append(list, line.c_str());
        if (longer == nullptr) {
            // The partial list is freed here because header_list_ does not own it yet.
            curl_slist_free_all(list);
            return builder_error("out of memory");
        }
        list = longer;
    }
    // curl keeps only the pointer, so header_list_ holds the list for the life of the transfer.
    header_list_.reset(list);
    set(CURLOPT_HTTPHEADER, list);
    if (!ok) {
        return builder_error(request_.url, "the transfer cannot be set up");
    }
    return std::nullopt;
}

// --- curl's callbacks ---------------------------------------------------------------------

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    // The return value is the count of bytes taken; a count other than size * count makes curl
    // abort the transfer.
    return static_cast<Transfer*>(self)->take_header_line({data, size * count});
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<Transfer*>(self)->take_body({data, size * count});
}

std::size_t Transfer::take_header_line(std::string_view line) {
    // Lines go to the reader only until the answer's head is complete or body has begun; later
    // lines, trailers among them, are passed over.
    if (!head_received_) {
        long status = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
        head_reader_.take_line(line, static_cast<unsigned>(status));
        if (head_reader_.framing_fault()) {
            return 0; // curl ends the transfer with a write error
        }
        head_received_ = head_reader_.complete();
    }
    return line.size();
}

std::size_t Transfer::take_body(std::string_view bytes) {
    // Until the head goes out at the end of this pass, nobody waits: the bytes are held.
    head_received_ = true;
    // The check subtracts first so the sum cannot overflow. Example: limit 100, 90 collected, 20
    // arriving: 20 > 10, so the limit is recorded and the transfer fails.
    if (body_) {
        if (bytes.size() > body_limit_ - collected_.size()) {
            exceeded_limit_ = body_limit_;
            return 0; // curl ends the transfer with a write error
        }
        collected_.append(bytes);
        return bytes.size();
    }
    // Bytes go straight to a waiting reader only when nothing is queued, so queued bytes are never
    // overtaken.
    if (chunk_ && inbox_.empty()) {
        handed_.assign(bytes);
        wait_deadline_.reset();
        std::exchange(chunk_, {}).complete(handed_out());
        return bytes.size();
    }
    // The first batch is taken whatever its size; later ones while the inbox stays within 1 MiB.
    // Example: 900 KiB held and 200 KiB arriving gives 1100 KiB, so curl pauses and offers those
    // bytes again once resumed.
    if (inbox_.empty() || inbox_.size() + bytes.size() <= inbox_capacity) {
        inbox_.append(bytes);
        return bytes.size();
    }
    // Nobody reads: hold the transfer until somebody does.
    paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
}

void Transfer::deliver_head() {
    // Set even without a head wait, so after_pass and finish never deliver twice.
    head_delivered_ = true;
    wait_deadline_.reset();
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    if (head_) {
        Response response(engine_.shared_from_this(), shared_from_this(),
                          static_cast<unsigned>(status), head_reader_.take_fields(),
                          effective_url(), finished_);
        std::exchange(head_, {}).complete(std::move(response));
    }
}

Chunk Transfer::handed_out() const {
    // A view into handed_, good until handed_ is next reassigned or swapped.
    return std::as_bytes(std::span(handed_.data(), handed_.size()));
}

// --- waits --------------------------------------------------------------------------------

void Transfer::await_head(std::uint64_t id, Completion<HeadResult> completion, Deadline deadline) {
    head_ = std::move(completion);
    head_id_ = id;
    wait_deadline_ = deadline;
    // Set before the engine gets the transfer, so stop() knows there is something to take out.
    running_ = true;
    engine_.start(shared_from_this());
}

void Transfer::await_chunk(std::uint64_t id, Completion<ChunkResult> completion,
                           Deadline deadline) {
    if (chunk_ || body_) {
        completion.complete(std::unexpected(busy_error()));
        return;
    }
    // Held bytes or the end answer at once, without storing the wait.
    if (auto ready = ready_chunk()) {
        completion.complete(std::move(*ready));
        return;
    }
    chunk_ = std::move(completion);
    chunk_id_ = id;
    wait_deadline_ = deadline;
    // A transfer paused on a full inbox goes on; with the inbox empty its bytes reach this wait
    // directly.
    resume();
}

std::optional<Transfer::ChunkResult> Transfer::ready_chunk() {
    if (!inbox_.empty()) {
        // The swap gives the whole inbox as one chunk and keeps the old chunk's storage for the
        // next fill.
        std::swap(inbox_, handed_);
        inbox_.clear();
        resume();
        return handed_out();
    }
    // With the inbox empty, only the end answers: an empty chunk for a clean end, the error
    // otherwise, nothing while the body still runs.
    if (!finished_) {
        return std::nullopt;
    }
    if (error_) {
        return ChunkResult(std::unexpected(*error_));
    }
    return Chunk{};
}

void Transfer::await_body(std::uint64_t id, Completion<BodyResult> completion,
                          std::size_t max_bytes, Deadline deadline) {
    if (chunk_ || body_) {
        completion.complete(std::unexpected(busy_error()));
        return;
    }
    if (auto ready = ready_body(max_bytes)) {
        completion.complete(std::move(*ready));
        return;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // An unknown length (-1) or one past the limit reserves nothing.
    if (length > 0 && static_cast<std::uint64_t>(length) <= max_bytes) {
        collected_.reserve(static_cast<std::size_t>(length));
    }
    body_ = std::move(completion);
    body_id_ = id;
    body_limit_ = max_bytes;
    wait_deadline_ = deadline;
    resume();
}

std::optional<Transfer::BodyResult> Transfer::ready_body(std::size_t max_bytes) {
    // Bytes already held count toward the limit. Example: 70 held with a limit of 64 fail the body
    // at once, even if it would have ended there.
    collected_ = std::exchange(inbox_, {});
    if (collected_.size() > max_bytes) {
        exceeded_limit_ = max_bytes;
        stop();
        finished_ = true;
        error_ = describe_failure(CURLE_WRITE_ERROR, {.exceeded_limit = max_bytes});
    }
    if (!finished_) {
        return std::nullopt;
    }
    if (error_) {
        return BodyResult(std::unexpected(*error_));
    }
    return BodyResult(std::exchange(collected_, {}));
}

void Transfer::cancel(std::uint64_t id) {
    // An id of an ended or different wait has no effect.
    if ((head_ && head_id_ == id) || (chunk_ && chunk_id_ == id) || (body_ && body_id_ == id)) {
        end_wait(cancelled_error());
    }
}

void Transfer::end_wait(const HttpError& error) {
    wait_deadline_.reset();
    if (chunk_) {
        // The body goes on and may be read on.
        std::exchange(chunk_, {}).complete(std::unexpected(error));
        return;
    }
    // A head or body wait cannot go on without the transfer, so it is stopped and marked ended
    // with this error.
    stop();
    finished_ = true;
    error_ = error;
    fail_waits(error);
}

void Transfer::drop() {
    stop();
    // An error already recorded at the end is kept.
    if (!finished_) {
        finished_ = true;
        error_ = cancelled_error();
    }
    fail_waits(cancelled_error());
    // Assigning empty strings releases the buffers' storage.
    inbox_ = {};
    handed_ = {};
    collected_ = {};
}

void Transfer::resume() {
    if (paused_ && running_) {
        // Cleared before unpausing, because on_body may run inside curl_easy_pause and pause
        // again.
        paused_ = false;
        // curl may hand over the held data right here, through on_body.
        curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
    }
}

void Transfer::stop() {
    if (running_) {
        // Cleared first, so a later stop makes no second call to the engine.
        running_ = false;
        engine_.stop(*this);
    }
}

void Transfer::fail_waits(const HttpError& error) {
    wait_deadline_.reset();
    if (head_) {
        // Each completion is moved out before it completes, so its slot is already empty.
        std::exchange(head_, {}).complete(std::unexpected(error));
    }
    if (chunk_) {
        std::exchange(chunk_, {}).complete(std::unexpected(error));
    }
    if (body_) {
        std::exchange(body_, {}).complete(std::unexpected(error));
    }
}

// --- the end ------------------------------------------------------------------------------

void Transfer::finish(CURLcode result) {
    // curl has let go of the handle, so the flag drops without stop().
    running_ = false;
    finished_ = true;
    wait_deadline_.reset();
    if (result != CURLE_OK) {
        error_ = failure(result);
    }
    // A head that came in this last pass goes out with the transfer ended, so its response
    // reads the rest without the network thread; a failure before any head fails the send.
    if (!head_delivered_ && (head_received_ || !error_)) {
        deliver_head();
    }
    if (error_) {
        fail_waits(*error_);
        return;
    }
    // On a clean end a chunk wait gets an empty chunk and a body wait what was gathered.
    if (chunk_) {
        std::exchange(chunk_, {}).complete(Chunk{});
    }
    if (body_) {
        std::exchange(body_, {}).complete(std::exchange(collected_, {}));
    }
}

// Unlike drop, the handle is not taken from the engine and the buffers are kept.
void Transfer::abandon() {
    running_ = false;
    finished_ = true;
    fail_waits(cancelled_error());
}

HttpError Transfer::failure(CURLcode result) const {
    FailureFacts facts;
    facts.url = effective_url();
    facts.head_received = head_received_;
    curl_off_t connect_time = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_CONNECT_TIME_T, &connect_time);
    // A connect time above zero is taken as a connection made.
    facts.connected = connect_time > 0;
    // Example: connect 2 s, total 10 s gives true; connect 10 s, total 2 s gives false; no connect
    // time-out gives false.
    facts.connect_timeout = connect_timeout_ && (!timeout_ || *connect_timeout_ < *timeout_);
    long os_error = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &os_error);
    facts.os_error = static_cast<int>(os_error);
    // curl's message in the error buffer is preferred; an empty buffer falls back to the code's
    // generic text.
    facts.detail = error_buffer_[0] != '\0' ? error_buffer_ : curl_easy_strerror(result);
    facts.exceeded_limit = exceeded_limit_;
    facts.framing_fault = head_reader_.framing_fault();
    return describe_failure(result, facts);
}

Transfer::Deadline Transfer::deadline() const {
    // A deadline counts only while some wait holds it.
    return head_ || chunk_ || body_ ? wait_deadline_ : std::nullopt;
}

void Transfer::after_pass(Clock::time_point now) {
    if (head_received_ && !head_delivered_) {
        deliver_head();
    }
    if (auto due = deadline(); due && now >= *due) {
        // A head wait gets the head time-out naming the address; chunk and body waits get the
        // chunk time-out.
        end_wait(head_ ? head_timeout_error(effective_url()) : chunk_timeout_error());
    }
}

std::string Transfer::effective_url() const {
    char* url = nullptr;
    curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &url);
    // Falls back to the requested URL when curl reports none.
    return url ? url : request_.url;
}

} // namespace zuvo::http::detail

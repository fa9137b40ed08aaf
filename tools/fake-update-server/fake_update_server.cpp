/*
 * Plays the update service for tests: it answers a bundle check with a signed manifest, serves
 * bundle files by digest, and answers a program release check and its release file, optionally on
 * a second port. Publish, withdraw and the fault setters change state under mutex_ and increment
 * changes_. Requests that are stalled, held or left unanswered poll changes_ and end once it
 * moves. handle sorts each request by its path. The answer_* coroutines copy what they need under
 * the lock, and send or serve_bytes then write the answer, applying any fault. Each answer is
 * recorded in log_ with its status, or 0 when a request is held.
 */
#include "tools/fake-update-server/fake_update_server.hpp"

#include "common/util/sha256.hpp"

#include <fmt/format.h>

namespace zuvo::fake_update {

namespace {

// The prefix of release file paths, matched in handle and used to build release_path.
constexpr std::string_view releases_prefix = "/releases/";

// Takes a response body apart into `pieces` nearly equal parts.
std::vector<std::string_view> split(std::string_view body, std::size_t pieces) {
    std::vector<std::string_view> parts;
    // size is the ceiling of body size over pieces, so fewer parts may result. Example: 10 bytes
    // in 3 pieces gives 4, 4, 2, but 5 bytes in 4 pieces gives 2, 2, 1, only three parts. Zero
    // pieces gives one part, and an empty body gives no parts at all.
    const std::size_t size = pieces == 0 ? body.size() : (body.size() + pieces - 1) / pieces;
    for (std::size_t at = 0; at < body.size(); at += std::max<std::size_t>(size, 1)) {
        parts.push_back(body.substr(at, size));
    }
    return parts;
}

// An absent value is written as JSON null.
std::string optional_json(const std::optional<std::string>& text) {
    return text ? json_string(*text) : "null";
}

// The manifest travels as a JSON string, not an object, so the signature covers exactly the bytes
// the client reads back. The good and bad bodies carry the same manifest.
std::string signed_check_body(const std::string& manifest_text, bool bad_signature) {
    // A trailing blank changes the signed bytes, not what the manifest reads as.
    const auto signature = sign(bad_signature ? manifest_text + " " : manifest_text);
    return fmt::format(R"({{"manifest":{},"signature":{}}})", json_string(manifest_text),
                       json_string(signature));
}

// Both the valid and the bad release signature carry this tab-separated trusted comment.
std::string trusted_comment(const ProgramRelease& release) {
    return fmt::format("file:{}\tversion:{}", release.file_name, release.version);
}

} // namespace

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += fmt::format("\\u{:04x}", byte);
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string BundleFile::digest() const {
    return sha256_hex(bytes);
}

// Assets follow the order of files, each listed under its manifest_hash, with a comma before every
// entry but the first.
std::string Bundle::manifest_text() const {
    std::string assets;
    for (const auto& file : files) {
        assets += fmt::format("{}{{\"path\":{},\"hash\":{}}}", assets.empty() ? "" : ",",
                              json_string(file.path), json_string(file.manifest_hash()));
    }
    return fmt::format(R"({{"version":{},"bundleHash":{},"assetsUrl":{},"assets":[{}],)"
                       R"("releaseNotes":{},"createdAt":{}}})",
                       json_string(version), json_string(bundle_hash), json_string(assets_url),
                       assets, optional_json(release_notes), json_string(created_at));
}

std::string LoggedRequest::text() const {
    return fmt::format("{} {} {}", method, path, status);
}

// The value is fixed at build time by the ZUVO_APP_IDENTIFIER macro.
std::string ServerOptions::default_app_identifier() {
    return ZUVO_APP_IDENTIFIER;
}

FakeUpdateServer::FakeUpdateServer(ServerOptions options)
    : options_(std::move(options)), server_(test_http::Server::Options{.port = options_.port}) {
    if (options_.release_port) {
        release_server_.emplace(test_http::Server::Options{.port = *options_.release_port});
    }
    // Routed once both listen, since an answer may name either.
    const auto handler = [this](test_http::Exchange& exchange) { return handle(exchange); };
    // Both ports share one handler, so every path is answered the same way on either port.
    server_.route("*", "/*", handler);
    if (release_server_) {
        release_server_->route("*", "/*", handler);
    }
}

std::string FakeUpdateServer::base_url() const {
    return server_.url("");
}

std::string FakeUpdateServer::release_base_url() const {
    // Without a release port, release addresses point at the main port.
    return release_server_ ? release_server_->url("") : base_url();
}

std::string FakeUpdateServer::check_path() const {
    return fmt::format("/updates/{}/{}/check", options_.app_identifier, options_.check_segment);
}

// An empty platform gives the folder with a trailing slash, which handle uses as a prefix.
std::string FakeUpdateServer::release_check_path(std::string_view platform) const {
    return fmt::format("/updates/{}/{}/{}", options_.app_identifier, options_.updater_segment,
                       platform);
}

void FakeUpdateServer::serve_files(const Bundle& bundle) {
    std::lock_guard lock(mutex_);
    // Under the name the manifest gives, so that a claimed hash of another form is
    // still answered (with bytes that do not match it).
    for (const auto& file : bundle.files) {
        // Only the bytes are replaced, so a fault and a served count already set under this name
        // remain. Files of earlier bundles are never removed.
        files_[file.manifest_hash()].bytes = file.bytes;
    }
}

// The files are in place before the offer changes, so a client reading the new manifest finds its
// files. published_ is set last, in its own lock.
void FakeUpdateServer::publish(const Bundle& bundle) {
    serve_files(bundle);
    offer_signed(bundle.manifest_text());
    std::lock_guard lock(mutex_);
    published_ = bundle;
}

void FakeUpdateServer::offer_signed(const std::string& manifest_text) {
    std::lock_guard lock(mutex_);
    // Incrementing changes_ releases every held request, and dropping the override lets the new
    // offer be answered.
    ++changes_;
    offer_ = manifest_text;
    check_override_.reset();
}

void FakeUpdateServer::withdraw() {
    std::lock_guard lock(mutex_);
    ++changes_;
    // With no offer, compose_check falls to the default answer; the files stay served.
    offer_.reset();
    check_override_.reset();
}

void FakeUpdateServer::answer_check(CheckAnswer answer) {
    std::lock_guard lock(mutex_);
    ++changes_;
    // An override wins over faults and the offer until the next publish, withdraw or
    // set_check_fault.
    check_override_ = std::move(answer);
}

void FakeUpdateServer::set_check_fault(CheckFault fault) {
    std::lock_guard lock(mutex_);
    ++changes_;
    check_fault_ = fault;
    check_override_.reset();
}

std::optional<Bundle> FakeUpdateServer::published() const {
    std::lock_guard lock(mutex_);
    return published_;
}

void FakeUpdateServer::set_fault(const std::string& digest, FileFault fault) {
    std::lock_guard lock(mutex_);
    ++changes_;
    auto& served = files_[digest];
    served.fault = fault;
    // Resetting the count makes "unavailable N" count from the moment the fault is set.
    served.served = 0;
}

bool FakeUpdateServer::set_file_fault(std::string_view path, FileFault fault) {
    // The names are gathered under the lock, and set_fault runs only after it is released, because
    // set_fault locks mutex_ itself.
    std::vector<std::string> names;
    {
        std::lock_guard lock(mutex_);
        if (!published_) {
            return false;
        }
        for (const auto& file : published_->files) {
            if (path == "*" || file.path == path) {
                names.push_back(file.manifest_hash());
            }
        }
    }
    for (const auto& name : names) {
        set_fault(name, fault);
    }
    // False both when nothing is published and when no path matched.
    return !names.empty();
}

void FakeUpdateServer::publish_release(ProgramRelease release) {
    // .release is left empty here because the signature fields read release; it is moved in only
    // after both signatures exist, and both are computed before the lock is taken.
    OfferedRelease offered{
        .release = {},
        .signature = minisign_signature(release.file, trusted_comment(release)),
        .bad_signature = minisign_signature(release.file + "tampered", trusted_comment(release))};
    offered.release = std::move(release);
    std::lock_guard lock(mutex_);
    ++changes_;
    release_file_.bytes = offered.release.file;
    // The served count restarts, while any release-file fault stays.
    release_file_.served = 0;
    release_ = std::move(offered);
}

void FakeUpdateServer::set_release_fault(ReleaseFault fault) {
    std::lock_guard lock(mutex_);
    ++changes_;
    // Unlike the file setters, this leaves the served count alone. The change still ends any held
    // release check.
    release_fault_ = fault;
}

void FakeUpdateServer::set_release_file_fault(FileFault fault) {
    std::lock_guard lock(mutex_);
    ++changes_;
    release_file_.fault = fault;
    release_file_.served = 0;
}

std::optional<std::string> FakeUpdateServer::release_file_url() const {
    std::lock_guard lock(mutex_);
    if (!release_) {
        return std::nullopt;
    }
    // release_path needs the lock, which is held here; release_base_url reads no locked state.
    return release_base_url() + release_path();
}

std::size_t FakeUpdateServer::check_requests() const {
    std::size_t count = 0;
    // Counts come from the main port's own request record, not from log_, so the release port is
    // never counted.
    for (const auto& request : server_.requests()) {
        count += request.path == check_path() ? 1 : 0;
    }
    return count;
}

std::size_t FakeUpdateServer::file_requests(const std::string& digest) const {
    std::size_t count = 0;
    for (const auto& request : server_.requests()) {
        // The digest is the last path segment up to its first dot, the same rule handle uses. Any
        // main-port path is compared this way.
        const auto name = request.path.substr(request.path.rfind('/') + 1);
        count += name.substr(0, name.find('.')) == digest ? 1 : 0;
    }
    return count;
}

std::vector<test_http::Request> FakeUpdateServer::requests() const {
    return server_.requests();
}

bool FakeUpdateServer::wait_for_requests(std::size_t count,
                                         std::chrono::milliseconds timeout) const {
    return server_.wait_for_requests(count, timeout);
}

std::vector<LoggedRequest> FakeUpdateServer::request_log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

// Caller holds the lock.
std::string FakeUpdateServer::release_path() const {
    // Example: version 1.2.0 with file app.tar.gz gives "/releases/1.2.0/app.tar.gz". release_
    // must be set.
    return fmt::format("{}{}/{}", releases_prefix, release_->release.version,
                       release_->release.file_name);
}

// Caller holds the lock.
CheckAnswer FakeUpdateServer::compose_check() const {
    // Precedence: an override, then a status fault, then no-answer, then an empty offer, and last
    // the signed offer with its flags.
    if (check_override_) {
        return *check_override_;
    }
    using Kind = CheckFault::Kind;
    if (check_fault_.kind == Kind::status) {
        return {.status = check_fault_.status};
    }
    if (check_fault_.kind == Kind::no_answer) {
        return {.no_answer = true};
    }
    // Status and no-answer faults take effect even when nothing is offered.
    if (!offer_) {
        return {};
    }
    return {.status = 200,
            .body = signed_check_body(*offer_, check_fault_.kind == Kind::bad_signature),
            .cut_off = check_fault_.kind == Kind::cut_off,
            .stall = check_fault_.kind == Kind::stall};
}

// Caller holds the lock.
CheckAnswer FakeUpdateServer::compose_release_check() const {
    using Kind = ReleaseFault::Kind;
    // A status fault applies even with no release. hold is never seen here, since
    // answer_release_check waits before composing.
    if (release_fault_.kind == Kind::status) {
        return {.status = release_fault_.status};
    }
    if (!release_ || release_fault_.kind == Kind::no_update) {
        return {};
    }
    const auto& release = release_->release;
    const auto& signature =
        release_fault_.kind == Kind::bad_signature ? release_->bad_signature : release_->signature;
    // The URL is absolute, on the release port when there is one.
    return {.status = 200,
            .body = fmt::format(
                R"({{"version":{},"notes":{},"pub_date":{},"url":{},"signature":{}}})",
                json_string(release.version), optional_json(release.notes),
                optional_json(release.pub_date), json_string(release_base_url() + release_path()),
                json_string(signature)),
            .stall = release_fault_.kind == Kind::stall};
}

void FakeUpdateServer::log(const test_http::Request& request, int status) {
    // options_.on_request is called while mutex_ is held.
    std::lock_guard lock(mutex_);
    log_.push_back({request.method, request.path, status});
    if (options_.on_request) {
        options_.on_request(log_.back());
    }
}

asio::awaitable<bool> FakeUpdateServer::send_head(test_http::Exchange& exchange, int status,
                                                  test_http::Headers headers) {
    // The status is logged before sending, so the log keeps it even if the connection fails.
    log(exchange.request(), status);
    co_return co_await exchange.send_head(status, std::move(headers));
}

asio::awaitable<bool> FakeUpdateServer::respond(test_http::Exchange& exchange,
                                                test_http::Response response) {
    log(exchange.request(), response.status);
    co_return co_await exchange.respond(std::move(response));
}

asio::awaitable<void> FakeUpdateServer::handle(test_http::Exchange& exchange) {
    const auto& path = exchange.request().path;
    // The order matters: the exact check path first, then the release check, then release files,
    // then bundle files.
    if (path == check_path()) {
        co_await answer_the_check(exchange);
        co_return;
    }
    const auto release_folder = release_check_path("");
    // One segment must follow the folder: "/updates/ID/SEG/linux" is a release check, while
    // "/updates/ID/SEG/linux/x" goes on to file handling.
    if (path.starts_with(release_folder) &&
        path.find('/', release_folder.size()) == std::string::npos) {
        co_await answer_release_check(exchange);
        co_return;
    }
    if (path.starts_with(releases_prefix)) {
        co_await answer_release_file(exchange);
        co_return;
    }
    // Files lie under "/updates/", named by their digest and the path's extension.
    if (!path.starts_with("/updates/")) {
        test_http::Response missing{.status = 404};
        bool sent = co_await respond(exchange, std::move(missing));
        (void)sent;
        co_return;
    }
    // Example: "/updates/a/bundles/abc.js" asks for digest "abc".
    const auto name = path.substr(path.rfind('/') + 1);
    std::string digest = name.substr(0, name.find('.'));
    co_await answer_file(exchange, std::move(digest));
}

asio::awaitable<void> FakeUpdateServer::answer_the_check(test_http::Exchange& exchange) {
    CheckAnswer answer;
    std::uint64_t since = 0;
    {
        // The answer and since are read under one lock, so any change after composing ends a stall
        // or no-answer hold.
        std::lock_guard lock(mutex_);
        answer = compose_check();
        since = changes_;
    }
    co_await send(exchange, std::move(answer), since);
}

asio::awaitable<void> FakeUpdateServer::answer_release_check(test_http::Exchange& exchange) {
    bool held = false;
    std::uint64_t since = 0;
    {
        std::lock_guard lock(mutex_);
        held = release_fault_.kind == ReleaseFault::Kind::hold;
        since = changes_;
    }
    // A held request is logged with status 0 and waits for any change. Its answer is then composed
    // from the new state, so it appears twice in the log.
    if (held) {
        log(exchange.request(), 0);
        co_await hold_open(exchange, since);
    }
    CheckAnswer answer;
    {
        std::lock_guard lock(mutex_);
        answer = compose_release_check();
        since = changes_;
    }
    co_await send(exchange, std::move(answer), since);
}

asio::awaitable<void> FakeUpdateServer::send(test_http::Exchange& exchange, CheckAnswer answer,
                                             std::uint64_t since) {
    // No status line is ever sent; after any change the connection is just closed.
    if (answer.no_answer) {
        log(exchange.request(), 0);
        co_await hold_open(exchange, since);
        exchange.close();
        co_return;
    }
    // Content-Length is always the full size, so cut-off and stall answers deliver fewer bytes
    // than announced.
    test_http::Headers headers{{"Content-Length", std::to_string(answer.body.size())}};
    const bool head_sent = co_await send_head(exchange, answer.status, std::move(headers));
    if (!head_sent) {
        co_return;
    }
    if (answer.cut_off || answer.stall) {
        // Half rounds down: an 11-byte body sends 5 bytes.
        const auto half = std::string_view(answer.body).substr(0, answer.body.size() / 2);
        const bool sent = co_await exchange.send_body(half);
        // A stall keeps the connection open after the half until a change, while cut-off closes at
        // once.
        if (sent && answer.stall) {
            co_await hold_open(exchange, since);
        }
        exchange.close();
        co_return;
    }
    const auto parts = split(answer.body, answer.pieces);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The pause falls only between parts, never before the first.
        if (i > 0 && answer.pause.count() > 0) {
            co_await exchange.sleep(answer.pause);
        }
        const bool sent = co_await exchange.send_body(parts[i]);
        if (!sent) {
            co_return;
        }
    }
}

asio::awaitable<void> FakeUpdateServer::hold_open(test_http::Exchange& exchange,
                                                  std::uint64_t since) {
    // Polls every 50 ms, and any change ends the wait, even one unrelated to this request.
    while (changes_.load() == since) {
        co_await exchange.sleep(std::chrono::milliseconds(50));
    }
}

asio::awaitable<void> FakeUpdateServer::answer_release_file(test_http::Exchange& exchange) {
    std::optional<Served> served;
    std::uint64_t since = 0;
    {
        std::lock_guard lock(mutex_);
        // Only the current release's exact path is served; any other path under /releases/ gets
        // 404.
        if (release_ && exchange.request().path == release_path()) {
            // The copy is taken before the increment, so the first request sees served 0.
            served = release_file_;
            ++release_file_.served;
        }
        since = changes_;
    }
    co_await serve_bytes(exchange, std::move(served), since);
}

asio::awaitable<void> FakeUpdateServer::answer_file(test_http::Exchange& exchange,
                                                    std::string digest) {
    std::optional<Served> served;
    std::uint64_t since = 0;
    {
        std::lock_guard lock(mutex_);
        // As for the release file, the copy holds the count from before this request.
        if (const auto found = files_.find(digest); found != files_.end()) {
            served = found->second;
            ++found->second.served;
        }
        since = changes_;
    }
    co_await serve_bytes(exchange, std::move(served), since);
}

asio::awaitable<void> FakeUpdateServer::serve_bytes(test_http::Exchange& exchange,
                                                    std::optional<Served> served,
                                                    std::uint64_t since) {
    using Kind = FileFault::Kind;
    // A missing file answers 404 with no fault applied.
    test_http::Response response{.status = 404};
    if (served) {
        response = {.status = 200, .body = served->bytes};
    }
    if (served) {
        const auto& fault = served->fault;
        switch (fault.kind) {
        case Kind::none:
            break;
        case Kind::status:
            response = {.status = fault.status};
            break;
        case Kind::unavailable:
            // Example with "unavailable 2": the requests seeing served 0 and 1 get 503, and the
            // third gets the file.
            if (served->served < fault.times) {
                response = {.status = 503};
            }
            break;
        case Kind::wrong_bytes:
            // The body differs in both content and length from the real file.
            response.body = "not the file: " + served->bytes;
            break;
        case Kind::late:
            // After the delay, the normal 200 answer follows.
            co_await exchange.sleep(fault.pause);
            break;
        case Kind::cut_off:
        case Kind::stall:
        case Kind::no_answer:
        case Kind::trickle: {
            const bool trickle = fault.kind == Kind::trickle;
            // Streaming faults go through send with the file's bytes, and a trickle sends "times"
            // pieces. since comes from the same lock as the copy, so any later change ends a stall
            // or no-answer.
            CheckAnswer broken{.status = 200,
                               .body = std::move(served->bytes),
                               .pieces = trickle ? static_cast<std::size_t>(fault.times) : 1,
                               .pause = trickle ? fault.pause : std::chrono::milliseconds(0),
                               .cut_off = fault.kind == Kind::cut_off,
                               .stall = fault.kind == Kind::stall,
                               .no_answer = fault.kind == Kind::no_answer};
            co_await send(exchange, std::move(broken), since);
            co_return;
        }
        }
    }
    bool sent = co_await respond(exchange, std::move(response));
    (void)sent;
}

} // namespace zuvo::fake_update

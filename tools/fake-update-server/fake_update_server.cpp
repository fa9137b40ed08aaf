#include "tools/fake-update-server/fake_update_server.hpp"

#include "common/util/base64.hpp"
#include "common/util/sha256.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <stdexcept>

namespace zuvo::fake_update {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::unique_ptr<EVP_PKEY, KeyFree> signing_key() {
    const auto seed = base64_decode(ZUVO_OTA_TEST_SIGNING_SEED);
    if (!seed || seed->size() != 32) {
        throw std::logic_error("the test signing seed is not 32 bytes of base64");
    }
    std::unique_ptr<EVP_PKEY, KeyFree> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed->data(), seed->size()));
    if (!key) {
        throw std::runtime_error("cannot make the test signing key");
    }
    return key;
}

// Takes a response body apart into `pieces` nearly equal parts.
std::vector<std::string_view> split(std::string_view body, std::size_t pieces) {
    std::vector<std::string_view> parts;
    const std::size_t size = pieces == 0 ? body.size() : (body.size() + pieces - 1) / pieces;
    for (std::size_t at = 0; at < body.size(); at += std::max<std::size_t>(size, 1)) {
        parts.push_back(body.substr(at, size));
    }
    return parts;
}

} // namespace

std::string test_public_key() {
    const auto key = signing_key();
    std::vector<std::uint8_t> raw(32);
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &length);
    raw.resize(length);
    return base64_encode(raw);
}

std::string sign(std::string_view message) {
    const auto key = signing_key();
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    std::vector<std::uint8_t> signature(64);
    std::size_t length = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        throw std::runtime_error("cannot sign with the test key");
    }
    signature.resize(length);
    return base64_encode(signature);
}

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

std::string Bundle::manifest_text() const {
    std::string assets;
    for (const auto& file : files) {
        assets += fmt::format("{}{{\"path\":{},\"hash\":{}}}", assets.empty() ? "" : ",",
                              json_string(file.path), json_string(file.manifest_hash()));
    }
    return fmt::format(R"({{"version":{},"bundleHash":{},"assetsUrl":{},"assets":[{}],)"
                       R"("releaseNotes":{},"createdAt":{}}})",
                       json_string(version), json_string(bundle_hash), json_string(assets_url),
                       assets, release_notes ? json_string(*release_notes) : "null",
                       json_string(created_at));
}

FakeUpdateServer::FakeUpdateServer(std::string app_identifier, std::string check_segment)
    : app_identifier_(std::move(app_identifier)), check_segment_(std::move(check_segment)) {
    server_.route("*", "/*", [this](test_http::Exchange& exchange) { return handle(exchange); });
}

std::string FakeUpdateServer::default_app_identifier() {
    return ZUVO_APP_IDENTIFIER;
}

std::string FakeUpdateServer::base_url() const {
    return server_.url("");
}

std::string FakeUpdateServer::check_path() const {
    return fmt::format("/updates/{}/{}/check", app_identifier_, check_segment_);
}

void FakeUpdateServer::serve_files(const Bundle& bundle) {
    std::lock_guard lock(mutex_);
    // Under the name the manifest gives, so that a claimed hash of another form is
    // still answered (with bytes that do not match it).
    for (const auto& file : bundle.files) {
        files_[file.manifest_hash()].bytes = file.bytes;
    }
}

void FakeUpdateServer::publish(const Bundle& bundle) {
    serve_files(bundle);
    offer_signed(bundle.manifest_text());
}

void FakeUpdateServer::offer_signed(const std::string& manifest_text) {
    answer_check(
        {.status = 200,
         .body = fmt::format(R"({{"manifest":{},"signature":{}}})", json_string(manifest_text),
                             json_string(sign(manifest_text)))});
}

void FakeUpdateServer::answer_check(CheckAnswer answer) {
    std::lock_guard lock(mutex_);
    check_ = std::move(answer);
}

void FakeUpdateServer::answer_no_update() {
    answer_check({});
}

void FakeUpdateServer::set_fault(const std::string& digest, FileFault fault) {
    std::lock_guard lock(mutex_);
    auto& served = files_[digest];
    served.fault = fault;
    served.served = 0;
}

std::size_t FakeUpdateServer::check_requests() const {
    std::size_t count = 0;
    for (const auto& request : server_.requests()) {
        count += request.path == check_path() ? 1 : 0;
    }
    return count;
}

std::size_t FakeUpdateServer::file_requests(const std::string& digest) const {
    std::size_t count = 0;
    for (const auto& request : server_.requests()) {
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

asio::awaitable<void> FakeUpdateServer::handle(test_http::Exchange& exchange) {
    const auto& path = exchange.request().path;
    if (path == check_path()) {
        co_await answer_the_check(exchange);
        co_return;
    }
    // Files lie under "/updates/", named by their digest and the path's extension.
    if (!path.starts_with("/updates/")) {
        test_http::Response missing{.status = 404};
        bool sent = co_await exchange.respond(std::move(missing));
        (void)sent;
        co_return;
    }
    const auto name = path.substr(path.rfind('/') + 1);
    std::string digest = name.substr(0, name.find('.'));
    co_await answer_file(exchange, std::move(digest));
}

asio::awaitable<void> FakeUpdateServer::answer_the_check(test_http::Exchange& exchange) {
    CheckAnswer answer;
    {
        std::lock_guard lock(mutex_);
        answer = check_;
    }
    test_http::Headers headers{{"Content-Length", std::to_string(answer.body.size())}};
    const bool head_sent = co_await exchange.send_head(answer.status, std::move(headers));
    if (!head_sent) {
        co_return;
    }
    if (answer.cut_off) {
        const auto half = std::string_view(answer.body).substr(0, answer.body.size() / 2);
        const bool sent = co_await exchange.send_body(half);
        (void)sent;
        exchange.close();
        co_return;
    }
    const auto parts = split(answer.body, answer.pieces);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0 && answer.pause.count() > 0) {
            co_await exchange.sleep(answer.pause);
        }
        const bool sent = co_await exchange.send_body(parts[i]);
        if (!sent) {
            co_return;
        }
    }
}

asio::awaitable<void> FakeUpdateServer::answer_file(test_http::Exchange& exchange,
                                                    std::string digest) {
    std::optional<Served> served;
    {
        std::lock_guard lock(mutex_);
        if (const auto found = files_.find(digest); found != files_.end()) {
            served = found->second;
            ++found->second.served;
        }
    }
    using Kind = FileFault::Kind;
    test_http::Response response{.status = 404};
    if (served) {
        response = {.status = 200, .body = served->bytes};
    }
    if (served) {
        const auto& fault = served->fault;
        const std::string_view half =
            std::string_view(served->bytes).substr(0, served->bytes.size() / 2);
        switch (fault.kind) {
        case Kind::none:
            break;
        case Kind::status:
            response = {.status = fault.status};
            break;
        case Kind::unavailable:
            if (served->served < fault.times) {
                response = {.status = 503};
            }
            break;
        case Kind::wrong_bytes:
            response.body = "not the file: " + served->bytes;
            break;
        case Kind::cut_off:
        case Kind::stall: {
            test_http::Headers headers{{"Content-Length", std::to_string(served->bytes.size())}};
            const bool head_sent = co_await exchange.send_head(200, std::move(headers));
            if (!head_sent) {
                co_return;
            }
            const bool half_sent = co_await exchange.send_body(half);
            if (!half_sent) {
                co_return;
            }
            if (fault.kind == Kind::cut_off) {
                exchange.close();
                co_return;
            }
            // Holds the connection open until the server is destroyed.
            const auto forever = std::chrono::hours(24);
            co_await exchange.sleep(forever);
            co_return;
        }
        }
    }
    bool sent = co_await exchange.respond(std::move(response));
    (void)sent;
}

} // namespace zuvo::fake_update

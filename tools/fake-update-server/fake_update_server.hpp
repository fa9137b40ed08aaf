// A loopback bundle update server for tests: it answers the update check (no update,
// a manifest signed with the test build's key, any status or body, slowly if asked) and
// serves a bundle's files under their digest names, each with an optional fault.
//
//     zuvo::fake_update::FakeUpdateServer server;
//     zuvo::fake_update::Bundle bundle{.version = "2.0.0", .bundle_hash = "ab12",
//                                      .assets_url = "bundles/ab12",
//                                      .files = {{"index.html", "<html>"}}};
//     server.publish(bundle);                       // the check now offers it
//     server.set_fault(bundle.files[0].digest(), {.kind = FileFault::Kind::unavailable,
//                                                 .times = 2});
//     ... OtaSettings{server.base_url(), server.app_identifier(), "shell-ota",
//                     zuvo::fake_update::test_public_key()} ...
//     server.file_requests(digest)                  // how often a file was fetched
#pragma once

#include "tools/http-server/server.hpp"

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::fake_update {

namespace asio = boost::asio;

// The test build's verification key (base64 of the 32-byte Ed25519 public key).
std::string test_public_key();

// The base64 Ed25519 signature of `message` made with the test build's signing key.
std::string sign(std::string_view message);

// `text` as a JSON string literal.
std::string json_string(std::string_view text);

// One file of a bundle: its manifest path and its bytes.
struct BundleFile {
    std::string path;
    std::string bytes;
    // The lower-case SHA-256 text of the bytes, unless the manifest is to claim another.
    std::optional<std::string> claimed_hash = std::nullopt;

    std::string digest() const;
    std::string manifest_hash() const { return claimed_hash.value_or(digest()); }
};

struct Bundle {
    std::string version;
    std::string bundle_hash;
    // Relative to the server's "/updates/" folder, as the signed manifest carries it.
    std::string assets_url;
    std::vector<BundleFile> files;
    std::optional<std::string> release_notes = std::nullopt;
    std::string created_at = "2026-12-15T12:00:00Z";

    // The manifest text the server signs (compact, keys in declaration order).
    std::string manifest_text() const;
};

// What one file's address answers.
struct FileFault {
    enum class Kind {
        none,
        // Always the given status (404 by default).
        status,
        // 503 for the first `times` requests, then the file.
        unavailable,
        // 200 with other bytes.
        wrong_bytes,
        // 200, half of the body, then the connection is closed.
        cut_off,
        // 200, half of the body, then nothing until the server goes away.
        stall,
    };
    Kind kind = Kind::none;
    int status = 404;
    int times = 0;
};

// How the check is answered.
struct CheckAnswer {
    int status = 204;
    std::string body{};
    // When set, the body goes out in this many pieces with `pause` between them.
    std::size_t pieces = 1;
    std::chrono::milliseconds pause{0};
    // Closes the connection after the first half of the body.
    bool cut_off = false;
};

class FakeUpdateServer {
  public:
    // The application identifier the check address carries; the test build's by default.
    explicit FakeUpdateServer(std::string app_identifier = default_app_identifier(),
                              std::string check_segment = "shell-ota");
    FakeUpdateServer(const FakeUpdateServer&) = delete;
    FakeUpdateServer& operator=(const FakeUpdateServer&) = delete;

    static std::string default_app_identifier();

    // "http://127.0.0.1:<port>", the base address for the bundle manager's settings.
    std::string base_url() const;
    const std::string& app_identifier() const { return app_identifier_; }
    const std::string& check_segment() const { return check_segment_; }
    // The path the check is expected at.
    std::string check_path() const;

    // Serves the bundle's files and makes the check offer its signed manifest.
    void publish(const Bundle& bundle);
    // Serves the bundle's files only.
    void serve_files(const Bundle& bundle);
    // Offers this manifest text, signed with the test key.
    void offer_signed(const std::string& manifest_text);
    // Answers the check as given (status, body, pieces).
    void answer_check(CheckAnswer answer);
    // 204: no update.
    void answer_no_update();

    // A fault for the file served under this name (its digest, or the hash its manifest
    // claims; see FileFault).
    void set_fault(const std::string& digest, FileFault fault);

    std::size_t check_requests() const;
    // Requests for the file of this name, whatever extension they carried.
    std::size_t file_requests(const std::string& digest) const;
    // Every request, in order.
    std::vector<test_http::Request> requests() const;
    // Waits until `count` requests have been recorded; false on time-out.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

  private:
    struct Served {
        std::string bytes;
        FileFault fault;
        int served = 0;
    };

    asio::awaitable<void> handle(test_http::Exchange& exchange);
    asio::awaitable<void> answer_file(test_http::Exchange& exchange, std::string digest);
    asio::awaitable<void> answer_the_check(test_http::Exchange& exchange);

    std::string app_identifier_;
    std::string check_segment_;
    mutable std::mutex mutex_;
    CheckAnswer check_;
    // Keyed by the digest part of the file name.
    std::map<std::string, Served, std::less<>> files_;
    test_http::Server server_;
};

} // namespace zuvo::fake_update

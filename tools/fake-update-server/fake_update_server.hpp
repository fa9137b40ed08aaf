// A loopback stand-in for both update servers of the product.
//
// The bundle update server: it answers the update check (no update, a manifest signed with
// the test build's key, faults) and serves a bundle's files under their digest names, each with
// an optional fault. The program update server: it answers the self-update check with a release
// signed with the test build's minisign key (or a fault) and serves the release file. Every
// request is logged (method, path, status) as its answer goes out.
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
//     server.publish_release({.version = "1.0.0", .file = "new program"});
//     ... endpoint server.release_base_url() + "/updates/<id>/shell/{{target}}-{{arch}}" ...
#pragma once

#include "tools/fake-update-server/signing.hpp"
#include "tools/http-server/server.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::fake_update {

namespace asio = boost::asio;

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
        // 200, half of the body, then nothing while the server's offers and faults stay.
        stall,
        // The request is read and not answered while the server's offers and faults stay.
        no_answer,
        // 200, the body in `times` pieces with `pause` between them.
        trickle,
        // The file, its answer sent `pause` after the request came.
        late,
    };
    Kind kind = Kind::none;
    int status = 404;
    int times = 0;
    std::chrono::milliseconds pause{0};
};

// How the check is answered, exactly.
struct CheckAnswer {
    int status = 204;
    std::string body{};
    // When set, the body goes out in this many pieces with `pause` between them.
    std::size_t pieces = 1;
    std::chrono::milliseconds pause{0};
    // Closes the connection after the first half of the body.
    bool cut_off = false;
    // Sends the first half of the body, then nothing while the offers and faults stay.
    bool stall = false;
    // Reads the request and sends nothing at all while the offers and faults stay.
    bool no_answer = false;
};

// A fault of the bundle check, applied to whatever is offered.
struct CheckFault {
    enum class Kind {
        none,
        // The given status, no body.
        status,
        // The offer, with a signature made over other text.
        bad_signature,
        // The offer's first half, then nothing while the offers and faults stay.
        stall,
        // The offer's first half, then the connection is closed.
        cut_off,
        // The request is read and not answered while the offers and faults stay.
        no_answer,
    };
    Kind kind = Kind::none;
    int status = 500;
};

// A release of the program for the self-update check.
struct ProgramRelease {
    std::string version;
    // The file that replaces the program.
    std::string file;
    std::optional<std::string> notes = std::nullopt;
    std::optional<std::string> pub_date = std::nullopt;
    std::string file_name = "zuvo-client";
};

// A fault of the self-update check.
struct ReleaseFault {
    enum class Kind {
        none,
        // 204, whatever is published.
        no_update,
        // The given status, no body.
        status,
        // The release, with a signature made over other bytes (it fails at download).
        bad_signature,
        // The answer's first half, then nothing while the offers and faults stay.
        stall,
        // Nothing while the offers and faults stay, then the answer they then make.
        hold,
    };
    Kind kind = Kind::none;
    int status = 500;
};

// One answered request: its method, its path (without the query) and the status sent;
// 0 for a request held without an answer, logged as it arrives (a held check is logged
// again with its answer).
struct LoggedRequest {
    std::string method;
    std::string path;
    int status = 0;

    // "GET /updates/x 200"
    std::string text() const;
};

struct ServerOptions {
    // The listener's port; 0 takes a free one.
    std::uint16_t port = 0;
    // A second listener (the program update server's address); without it one listener
    // serves both. Both answer every route.
    std::optional<std::uint16_t> release_port = std::nullopt;
    // The application identifier of the check addresses; the test build's by default.
    std::string app_identifier = default_app_identifier();
    std::string check_segment = "shell-ota";
    std::string updater_segment = "shell";
    // Told of every request just before its answer goes out, one call at a time.
    std::function<void(const LoggedRequest&)> on_request = nullptr;

    static std::string default_app_identifier();
};

class FakeUpdateServer {
  public:
    explicit FakeUpdateServer(ServerOptions options = {});
    FakeUpdateServer(const FakeUpdateServer&) = delete;
    FakeUpdateServer& operator=(const FakeUpdateServer&) = delete;

    static std::string default_app_identifier() { return ServerOptions::default_app_identifier(); }

    // "http://127.0.0.1:<port>", the base address for the bundle manager's settings.
    std::string base_url() const;
    // The base of the self-update endpoint: the second listener's, else base_url().
    std::string release_base_url() const;
    const std::string& app_identifier() const { return options_.app_identifier; }
    const std::string& check_segment() const { return options_.check_segment; }
    // The path the check is expected at.
    std::string check_path() const;
    // The self-update check's path for "<target>-<arch>".
    std::string release_check_path(std::string_view platform) const;

    // Serves the bundle's files and makes the check offer its signed manifest.
    void publish(const Bundle& bundle);
    // Serves the bundle's files only.
    void serve_files(const Bundle& bundle);
    // Offers this manifest text, signed with the test key.
    void offer_signed(const std::string& manifest_text);
    // The check answers 204 from now on; files stay served.
    void withdraw();
    // Answers the check exactly as given, until the next offer, withdrawal or fault.
    void answer_check(CheckAnswer answer);
    void set_check_fault(CheckFault fault);
    // The bundle published last, if any.
    std::optional<Bundle> published() const;

    // A fault for the file served under this name (its digest, or the hash its manifest
    // claims; see FileFault).
    void set_fault(const std::string& digest, FileFault fault);
    // A fault for a file of the published bundle, by its manifest path, or for all of
    // them with "*". False when the published bundle has no such file.
    bool set_file_fault(std::string_view path, FileFault fault);

    // Offers the release at the self-update check and serves its file.
    void publish_release(ProgramRelease release);
    void set_release_fault(ReleaseFault fault);
    void set_release_file_fault(FileFault fault);
    // The release file's address, once a release is published.
    std::optional<std::string> release_file_url() const;

    std::size_t check_requests() const;
    // Requests for the file of this name, whatever extension they carried.
    std::size_t file_requests(const std::string& digest) const;
    // Every request to the first listener, in order.
    std::vector<test_http::Request> requests() const;
    // Waits until `count` requests have reached the first listener; false on time-out.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;
    // Every answered request of both listeners, in the order the answers went out.
    std::vector<LoggedRequest> request_log() const;

  private:
    struct Served {
        std::string bytes;
        FileFault fault;
        int served = 0;
    };
    struct OfferedRelease {
        ProgramRelease release;
        std::string signature;
        std::string bad_signature;
    };

    asio::awaitable<void> handle(test_http::Exchange& exchange);
    asio::awaitable<void> answer_file(test_http::Exchange& exchange, std::string digest);
    asio::awaitable<void> answer_the_check(test_http::Exchange& exchange);
    asio::awaitable<void> answer_release_check(test_http::Exchange& exchange);
    asio::awaitable<void> answer_release_file(test_http::Exchange& exchange);
    // `since` is the count of changes when the answer was composed, read under the same
    // lock, so that a change made meanwhile ends a hold at once.
    asio::awaitable<void> send(test_http::Exchange& exchange, CheckAnswer answer,
                               std::uint64_t since);
    asio::awaitable<void> serve_bytes(test_http::Exchange& exchange, std::optional<Served> served,
                                      std::uint64_t since);
    asio::awaitable<bool> send_head(test_http::Exchange& exchange, int status,
                                    test_http::Headers headers);
    asio::awaitable<bool> respond(test_http::Exchange& exchange, test_http::Response response);
    // Holds a stalled connection open and silent until an offer or a fault changes after
    // the `since`-th change (or the server goes away); the caller closes it then.
    asio::awaitable<void> hold_open(test_http::Exchange& exchange, std::uint64_t since);
    void log(const test_http::Request& request, int status);

    CheckAnswer compose_check() const;
    CheckAnswer compose_release_check() const;
    std::string release_path() const;

    ServerOptions options_;
    mutable std::mutex mutex_;
    std::optional<Bundle> published_;
    std::optional<std::string> offer_;
    CheckFault check_fault_;
    std::optional<CheckAnswer> check_override_;
    // Keyed by the digest part of the file name.
    std::map<std::string, Served, std::less<>> files_;
    std::optional<OfferedRelease> release_;
    ReleaseFault release_fault_;
    Served release_file_;
    std::vector<LoggedRequest> log_;
    // Counts the changes of offers and faults: each ends the stalls begun before it.
    std::atomic<std::uint64_t> changes_{0};
    // Last: they serve on their own threads until destroyed, before every member above.
    // The first listener's answers may name the second, so it goes first.
    std::optional<test_http::Server> release_server_;
    test_http::Server server_;
};

} // namespace zuvo::fake_update

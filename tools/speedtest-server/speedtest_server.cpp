/*
 * Registers the handlers of a local HTTP test server that stand in for speed-test endpoints:
 * pings, sized and paced downloads, uploads, chosen status codes, and failures such as stalls,
 * trickles and mid-body closes. Handlers read their settings from the query string through
 * query_number. Every body of zeros goes out through send_zeros, which paces it against the moment
 * it started sending. The constructor also adds the provider paths, whose sizes come from the path
 * or a bytes parameter and are then cut and paced by the provider_body_limit and provider_rate
 * options.
 */
#include "tools/speedtest-server/speedtest_server.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zuvo::speedtest_server {

namespace {

namespace asio = boost::asio;
using std::chrono::steady_clock;
using test_http::Exchange;
using test_http::Headers;

// Longer than any test or benchmark runs; the server's stop ends it.
constexpr auto forever = std::chrono::hours(24);
// Large pieces keep the server far ahead of any client on loopback.
constexpr std::size_t piece_size = 256 * 1024;

// One shared buffer of 256 KiB of zeros, made on first use; every piece sent is a view of its
// start.
const std::string& zeros() {
    static const std::string bytes(piece_size, '\0');
    return bytes;
}

// Scans &-separated pairs for key=digits and returns the first one whose value parses in full. For
// delay_ms in a=1&delay_ms=250 it gives 250, while delay_ms=25x, a bare delay_ms and delay_msx=1
// are passed over and end as nullopt.
std::optional<std::uint64_t> query_number(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        const auto end = std::min(query.find('&'), query.size());
        const auto pair = query.substr(0, end);
        // After the last pair, end+1 would pass the end, so the prefix removed is capped at the
        // query's length.
        query.remove_prefix(std::min(end + 1, query.size()));
        if (pair.size() > key.size() && pair.starts_with(key) && pair[key.size()] == '=') {
            const auto digits = pair.substr(key.size() + 1);
            std::uint64_t value = 0;
            const auto [last, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (error == std::errc() && last == digits.data() + digits.size()) {
                return value;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> parameter(const Exchange& exchange, std::string_view key) {
    return query_number(exchange.request().query, key);
}

Headers content_length(std::uint64_t bytes) {
    return {{"Content-Length", std::to_string(bytes)}};
}

// Waits delay_ms milliseconds when that parameter is given, before ping, download and upload
// answer.
asio::awaitable<void> delay(Exchange& exchange) {
    if (const auto millis = parameter(exchange, "delay_ms")) {
        const std::chrono::milliseconds pause(*millis);
        co_await exchange.sleep(pause);
    }
}

// Sends `total` zero bytes (without end when none), paced to `rate` bytes per second.
asio::awaitable<bool> send_zeros(Exchange& exchange, std::optional<std::uint64_t> total,
                                 std::optional<std::uint64_t> rate) {
    // Pacing is measured from here, so the pause after each piece also makes up for any earlier
    // lag.
    const auto start = steady_clock::now();
    // About twenty pieces a second when paced, so that the pace shows early.
    const std::uint64_t largest =
        rate ? std::clamp<std::uint64_t>(*rate / 20, 1, piece_size) : piece_size;
    std::uint64_t sent = 0;
    while (!total || sent < *total) {
        // The last piece is cut to what is left; with no total, every piece is full size.
        const auto size = std::min(largest, total ? *total - sent : largest);
        const std::string_view piece(zeros().data(), size);
        // A failed send ends the body, and false tells the caller not to finish.
        if (!co_await exchange.send_body(piece)) {
            co_return false;
        }
        sent += size;
        if (rate && *rate > 0) {
            // Each piece is due at start plus sent/rate seconds: at 100000 bytes per second, 50000
            // bytes are due after 0.5 s, so a sender that got ahead sleeps until then.
            const auto due = start + std::chrono::duration_cast<steady_clock::duration>(
                                         std::chrono::duration<double>(double(sent) / *rate));
            if (due > steady_clock::now()) {
                const auto pause = due - steady_clock::now();
                co_await exchange.sleep(pause);
            }
        }
    }
    co_return true;
}

asio::awaitable<void> ping(Exchange& exchange) {
    co_await delay(exchange);
    test_http::Response response{.status = 200};
    co_await exchange.respond(std::move(response));
}

asio::awaitable<void> download(Exchange& exchange) {
    co_await delay(exchange);
    const auto bytes = parameter(exchange, "bytes");
    Headers headers = bytes ? content_length(*bytes) : Headers{};
    if (!co_await exchange.send_head(200, std::move(headers))) {
        co_return;
    }
    const auto rate = parameter(exchange, "rate");
    // finish runs only after a complete body; without a bytes parameter send_zeros never returns
    // true, so an unsized download ends only when a send fails.
    if (co_await send_zeros(exchange, bytes, rate)) {
        co_await exchange.finish();
    }
}

asio::awaitable<void> upload(Exchange& exchange) {
    co_await delay(exchange);
    test_http::Response response{.status = 200, .body = "ok"};
    co_await exchange.respond(std::move(response));
}

asio::awaitable<void> status(Exchange& exchange) {
    // The text after /status/ picks the answer's status, so /status/404 answers 404; text that
    // doesn't start with digits leaves 500.
    const auto code = exchange.request().path.substr(std::string_view("/status/").size());
    int value = 500;
    std::from_chars(code.data(), code.data() + code.size(), value);
    test_http::Response response{.status = value};
    co_await exchange.respond(std::move(response));
}

// Never sends a head; the request waits until the server stops.
asio::awaitable<void> stall_head(Exchange& exchange) {
    co_await exchange.sleep(forever);
}

asio::awaitable<void> stall_body(Exchange& exchange) {
    // Content-Length promises twice the bytes parameter (default 1), only half is sent, and the
    // connection is then held open.
    const auto bytes = parameter(exchange, "bytes").value_or(1);
    Headers headers = content_length(2 * bytes);
    if (!co_await exchange.send_head(200, std::move(headers))) {
        co_return;
    }
    if (co_await send_zeros(exchange, bytes, std::nullopt)) {
        co_await exchange.sleep(forever);
    }
}

asio::awaitable<void> trickle(Exchange& exchange) {
    // Sends one byte every interval_ms milliseconds, 100 by default, without end.
    const auto interval =
        std::chrono::milliseconds(parameter(exchange, "interval_ms").value_or(100));
    Headers headers;
    if (!co_await exchange.send_head(200, std::move(headers))) {
        co_return;
    }
    for (;;) {
        const std::string_view byte(zeros().data(), 1);
        if (!co_await exchange.send_body(byte)) {
            co_return;
        }
        co_await exchange.sleep(interval);
    }
}

asio::awaitable<void> close_mid_body(Exchange& exchange) {
    // Promises twice the bytes parameter and sends half, then closes the connection, even when the
    // head was never sent.
    const auto bytes = parameter(exchange, "bytes").value_or(1);
    Headers headers = content_length(2 * bytes);
    if (co_await exchange.send_head(200, std::move(headers))) {
        co_await send_zeros(exchange, bytes, std::nullopt);
    }
    exchange.close();
}

asio::awaitable<void> upload_stall_answer(Exchange& exchange) {
    // Promises a two-byte body and never sends it.
    Headers headers = content_length(2);
    if (co_await exchange.send_head(200, std::move(headers))) {
        co_await exchange.sleep(forever);
    }
}

// Server-wide options shared by every provider download path; nullopt leaves the size or the speed
// unchanged.
struct ProviderPace {
    std::optional<std::uint64_t> limit;
    std::optional<std::uint64_t> rate;
};

// A provider download: `bytes` zeros, cut to the limit, at the rate.
asio::awaitable<void> provider_download(Exchange& exchange, std::uint64_t bytes,
                                        ProviderPace pace) {
    // For example, /files/10Gb.dat with a 1 MiB limit sends 1 MiB, and Content-Length always
    // states the cut size.
    const auto size = pace.limit ? std::min(bytes, *pace.limit) : bytes;
    Headers headers = content_length(size);
    if (co_await exchange.send_head(200, std::move(headers))) {
        co_await send_zeros(exchange, size, pace.rate);
    }
}

asio::awaitable<void> provider_upload(Exchange& exchange) {
    test_http::Response response{.status = 200};
    co_await exchange.respond(std::move(response));
}

asio::awaitable<void> trace(Exchange& exchange) {
    // Answers in key=value lines: the Host header (empty when absent), the peer's address, the
    // current Unix time in seconds with a fraction, and fixed scheme and protocol lines.
    const auto host = exchange.request().header("Host").value_or("");
    const auto now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
    std::string body = "h=" + std::string(host) + "\n";
    body += "ip=" + exchange.remote_address() + "\n";
    body += "ts=" + std::to_string(now.count()) + "\n";
    body += "visit_scheme=http\nhttp=http/1.1\n";
    Headers headers{{"Content-Type", "text/plain"}};
    test_http::Response response{
        .status = 200, .headers = std::move(headers), .body = std::move(body)};
    co_await exchange.respond(std::move(response));
}

test_http::Server::Options http_options(const SpeedtestServer::Options& options) {
    // Upload bodies are counted, never kept.
    return {.address = options.address, .port = options.port, .max_recorded_body = 0};
}

constexpr std::uint64_t kib = 1024;
constexpr std::uint64_t mib = 1024 * kib;
constexpr std::uint64_t gib = 1024 * mib;

} // namespace

SpeedtestServer::SpeedtestServer() : SpeedtestServer(Options{}) {}

SpeedtestServer::SpeedtestServer(Options options) : http_(http_options(options)) {
    http_.route("GET", "/ping", ping);
    http_.route("GET", "/download", download);
    http_.route("POST", "/upload", upload);
    http_.route("*", "/status/*", status);
    http_.route("*", "/stall-head", stall_head);
    http_.route("GET", "/stall-body", stall_body);
    http_.route("GET", "/trickle", trickle);
    http_.route("GET", "/close-mid-body", close_mid_body);
    http_.route("POST", "/upload-stall-answer", upload_stall_answer);

    const ProviderPace pace{options.provider_body_limit, options.provider_rate};
    // fixed builds a handler with a set size; each one captures the pace by value, so the options
    // need not outlive the constructor.
    const auto fixed = [pace](std::uint64_t bytes) {
        return
            [bytes, pace](Exchange& exchange) { return provider_download(exchange, bytes, pace); };
    };
    // /__down takes its size from the bytes parameter and sends an empty body when it is absent.
    http_.route("GET", "/__down", [pace](Exchange& exchange) {
        return provider_download(exchange, parameter(exchange, "bytes").value_or(0), pace);
    });
    http_.route("POST", "/__up", provider_upload);
    http_.route("GET", "/files/1Kb.dat", fixed(kib));
    http_.route("GET", "/files/10Gb.dat", fixed(10 * gib));
    http_.route("GET", "/100MB-frankfurt.bin", fixed(100 * mib));
    http_.route("GET", "/1GB-frankfurt.bin", fixed(gib));
    http_.route("GET", "/cdn-cgi/trace", trace);
}

} // namespace zuvo::speedtest_server

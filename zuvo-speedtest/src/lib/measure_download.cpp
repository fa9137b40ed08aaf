/*
 * Measures download throughput by fetching a provider's URLs in list order and counting body bytes
 * as they arrive. The time spent on each URL is added to one measured duration. Reading of a URL
 * ends when the chunk wait passes five seconds, when twice the request time-out has passed, or
 * when the token is cancelled. The phase stops once the measured time reaches the configured
 * minimum. Interim rates go to the sink at most once per progress interval, plus once after every
 * URL, and the result is compute_mbps over all bytes and all measured time.
 */
#include "zuvo-speedtest/src/lib/engine_steps.hpp"
#include "zuvo-speedtest/src/lib/throughput.hpp"

namespace zuvo::speedtest {

namespace asio = boost::asio;
using std::chrono::nanoseconds;
using std::chrono::steady_clock;

namespace {

// The longest wait for one body chunk; a stall beyond it ends the URL.
constexpr auto chunk_timeout = std::chrono::seconds(5);

nanoseconds since(steady_clock::time_point instant) {
    return std::max(nanoseconds::zero(), steady_clock::now() - instant);
}

} // namespace

asio::awaitable<std::expected<std::uint32_t, std::string>>
measure_download(http::Client client, const std::vector<DownloadSize>& download_urls,
                 const SpeedtestConfig& config, const SpeedtestProgress& progress,
                 const ProgressSink& sink, CancelToken token) {
    const auto request_timeout = millis_setting(config.download_timeout_ms);
    // Example: a download_timeout_ms of 10,000 gives each URL 20 s of reading before it is cut
    // off, however steadily chunks keep coming.
    const auto url_budget = 2 * request_timeout;
    const nanoseconds minimum = std::chrono::seconds(config.min_test_duration_secs);
    const auto interval = millis_setting(config.progress_interval_ms);

    std::uint64_t total_bytes = 0;
    nanoseconds measured{0};
    auto last_event = steady_clock::now();

    for (const auto& download : download_urls) {
        if (token.is_cancelled()) {
            break;
        }
        const auto url_start = steady_clock::now();
        http::Request request{.method = "GET", .url = download.url};
        auto response = co_await client.send(std::move(request), request_timeout);
        // A URL that fails or answers outside 2xx adds no time and ends nothing.
        if (!response || response->status() / 100 != 2) {
            continue;
        }
        auto& body = *response;

        // Bytes are counted, never kept.
        for (;;) {
            if (token.is_cancelled() || since(url_start) >= url_budget) {
                break;
            }
            const auto chunk = co_await body.next_chunk(chunk_timeout);
            if (!chunk || chunk->empty()) {
                break;
            }
            total_bytes += chunk->size();
            const auto now = steady_clock::now();
            // Time measured on earlier URLs plus this URL's running time, so the interim rate
            // covers the whole phase so far rather than this URL alone.
            const auto elapsed = measured + std::max(nanoseconds::zero(), now - url_start);
            if (now - last_event >= interval && elapsed > nanoseconds::zero()) {
                last_event = now;
                emit_download_progress(progress, sink, compute_mbps(total_bytes, elapsed));
            }
        }
        // Added however the chunk loop ended (stall, budget, cancel or end of body), so a URL that
        // was cut short still counts its bytes and its time.
        measured += since(url_start);
        body.drop();
        // The end of each URL is reported without moving the timed events.
        if (measured > nanoseconds::zero()) {
            emit_download_progress(progress, sink, compute_mbps(total_bytes, measured));
        }
        if (measured >= minimum) {
            break;
        }
    }
    // Stays zero only when no URL gave a 2xx answer, the list was empty, or cancellation came
    // before the first URL.
    if (measured == nanoseconds::zero()) {
        co_return std::unexpected(std::string("Could not measure download speed"));
    }
    co_return compute_mbps(total_bytes, measured);
}

} // namespace zuvo::speedtest

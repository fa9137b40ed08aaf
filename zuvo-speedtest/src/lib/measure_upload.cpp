#include "zuvo-speedtest/src/lib/engine_steps.hpp"
#include "zuvo-speedtest/src/lib/throughput.hpp"

namespace zuvo::speedtest {

namespace asio = boost::asio;
using std::chrono::nanoseconds;
using std::chrono::steady_clock;

namespace {

// The upload answer is read only to finish the exchange; anything longer is not an
// upload service's answer, and the request counts either way.
constexpr std::size_t answer_limit = 1024 * 1024;

} // namespace

asio::awaitable<std::expected<std::uint32_t, std::string>>
measure_upload(http::Client client, std::string upload_url, const SpeedtestConfig& config,
               const SpeedtestProgress& progress, const ProgressSink& sink, CancelToken token) {
    const auto request_timeout = millis_setting(config.upload_timeout_ms);
    const nanoseconds minimum = std::chrono::seconds(config.min_test_duration_secs);

    std::uint64_t total_bytes = 0;
    nanoseconds measured{0};

    for (const auto size : UPLOAD_SIZES) {
        if (token.is_cancelled()) {
            break;
        }
        std::string body(size, '\0');
        const auto start = steady_clock::now();
        http::Request request{.method = "POST",
                              .url = upload_url,
                              .headers = {{"Content-Type", "application/octet-stream"}},
                              .body = std::move(body)};
        auto response = co_await client.send(std::move(request), request_timeout);
        if (!response || response->status() / 100 != 2) {
            if (measured == nanoseconds::zero()) {
                co_return std::unexpected(std::string("Upload failed"));
            }
            break;
        }
        // Bounded by the request time-out as well: a server that never finishes its
        // answer must not hold the run. A failed or late answer is ignored.
        auto reading = response->read_all(answer_limit, request_timeout);
        co_await std::move(reading);

        total_bytes += size;
        measured += std::max(nanoseconds::zero(), steady_clock::now() - start);
        if (measured > nanoseconds::zero()) {
            emit_upload_progress(progress, sink, compute_mbps(total_bytes, measured));
        }
        if (measured >= minimum) {
            break;
        }
    }
    if (measured == nanoseconds::zero()) {
        co_return std::unexpected(std::string("Could not measure upload speed"));
    }
    co_return compute_mbps(total_bytes, measured);
}

} // namespace zuvo::speedtest

/*
 * Times GET requests to the ping URL one after another, each from just before the send until it
 * returns, and reduces the 2xx samples to a single millisecond figure with upper_median_millis.
 */
#include "zuvo-speedtest/src/lib/engine_steps.hpp"
#include "zuvo-speedtest/src/lib/throughput.hpp"

namespace zuvo::speedtest {

namespace asio = boost::asio;
using std::chrono::steady_clock;

asio::awaitable<std::expected<std::uint32_t, std::string>>
measure_ping(http::Client client, std::string ping_url, CancelToken token,
             std::chrono::milliseconds timeout, std::uint32_t count) {
    std::vector<std::chrono::nanoseconds> samples;
    // Example: with count 5 and one timed-out request, four samples reach the median; a count of
    // zero gives the error below.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (token.is_cancelled()) {
            break;
        }
        const auto start = steady_clock::now();
        http::Request request{.method = "GET", .url = ping_url};
        auto response = co_await client.send(std::move(request), timeout);
        // A failure, a time-out or a status outside 2xx adds no sample; the body is
        // never read.
        if (response && response->status() / 100 == 2) {
            samples.push_back(steady_clock::now() - start);
        }
    }
    if (samples.empty()) {
        co_return std::unexpected(std::string("Could not measure ping"));
    }
    co_return upper_median_millis(std::move(samples));
}

} // namespace zuvo::speedtest

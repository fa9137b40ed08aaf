// How fast the HTTP client takes a large body over loopback, next to curl's command line on the
// same address: the ratio shows what our layer (thread hand-off, chunk copies) costs.
#include "common/http/client.hpp"
#include "tools/http-server/server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdlib>
#include <fmt/format.h>
#include <string>

namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// 1 GiB is 1073741824 bytes, which is exactly 1024 blocks of 1 MiB, so the send loop's unsigned
// count reaches zero without wrapping.
constexpr std::uint64_t body_size = 1024ull * 1024 * 1024;
// Each side is timed three times and its fastest run kept, which damps one-off scheduling noise.
constexpr int rounds = 3;

asio::awaitable<void> serve_zeros(zuvo::test_http::Exchange& exchange) {
    zuvo::test_http::Headers headers{{"Content-Length", std::to_string(body_size)}};
    bool sent = co_await exchange.send_head(200, std::move(headers));
    std::string block(1024 * 1024, '\0');
    // The loop also stops once a send reports failure, for example when the client has gone,
    // instead of pushing the rest of the body.
    for (std::uint64_t left = body_size; sent && left > 0; left -= block.size()) {
        sent = co_await exchange.send_body(block);
    }
}

// Counts the body chunk by chunk, as the speed test does.
asio::awaitable<std::uint64_t> download(zuvo::http::Client client, std::string url) {
    zuvo::http::Request request{.url = url};
    auto response = co_await client.send(std::move(request));
    std::uint64_t total = 0;
    // Returning 0 makes the caller report the download as incomplete and exit.
    if (!response) {
        fmt::print(stderr, "{}\n", response.error().display());
        co_return 0;
    }
    for (;;) {
        auto chunk = co_await response->next_chunk(std::chrono::seconds(5));
        // An error or an empty chunk ends the body. A gap longer than five seconds also ends it,
        // and the short total then fails the size check.
        if (!chunk || chunk->empty()) {
            break;
        }
        total += chunk->size();
    }
    co_return total;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double best_client_seconds(const zuvo::http::Client& client, const std::string& url) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        // Each round gets a fresh context, and `run` returns once the single download coroutine
        // has finished.
        asio::io_context io;
        auto start = Clock::now();
        auto received = asio::co_spawn(io, download(client, url), asio::use_future);
        io.run();
        // `get` rethrows any exception that escaped the coroutine, so a failed round ends the
        // program rather than being timed.
        if (received.get() != body_size) {
            fmt::print(stderr, "client download incomplete\n");
            std::exit(1);
        }
        best = std::min(best, seconds_since(start));
    }
    return best;
}

double best_curl_seconds(const std::string& url) {
    double best = 1e9;
    // `--noproxy '*'` keeps curl off any configured proxy, in addition to the cleared variables.
    // The timing includes starting the curl process each round.
    std::string command = "curl -sS --noproxy '*' -o /dev/null '" + url + "'";
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            fmt::print(stderr, "curl failed\n");
            std::exit(1);
        }
        best = std::min(best, seconds_since(start));
    }
    return best;
}

} // namespace

int main() {
    // Loopback only: no proxy may stand in between.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        ::unsetenv(name);
    }
    zuvo::test_http::Server server;
    server.route("GET", "/zeros", serve_zeros);
    std::string url = server.url("/zeros");
    auto client = zuvo::http::Client::create({.connect_timeout = std::chrono::seconds(10)});
    if (!client) {
        fmt::print(stderr, "{}\n", client.error().display());
        return 1;
    }
    double ours = best_client_seconds(*client, url);
    double theirs = best_curl_seconds(url);
    double mib = static_cast<double>(body_size) / (1024.0 * 1024.0);
    fmt::print("1 GiB loopback download, best of {}\n", rounds);
    fmt::print("  zuvo::http::Client   {:8.1f} MiB/s  ({:.3f} s)\n", mib / ours, ours);
    fmt::print("  curl -o /dev/null    {:8.1f} MiB/s  ({:.3f} s)\n", mib / theirs, theirs);
    // This is our rate divided by curl's; for example, ours at 0.5 s and curl at 0.4 s gives 0.80,
    // so below 1 means slower than curl.
    fmt::print("  client / curl rate   {:8.2f}\n", theirs / ours);
    return 0;
}

/*
 * Fetches an offered release into a staged file and verifies its signature before handing the file
 * back. The signature's header is checked against the key before any request is sent. The body is
 * then streamed chunk by chunk into the StagedFile, and a Blake2b512 hasher is fed only for the
 * prehashed signature kind. At the end, either the digest or the whole written file is verified.
 * within bounds the wait for the response headers, and due turns elapsed time and bytes received
 * into the deadline that caps every chunk read. The caller's sink hears the start, each chunk and
 * the end.
 */
#include "appshell/plugins/updater/update_download.hpp"

#include "common/http/status.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <charconv>
#include <chrono>
#include <fmt/format.h>

namespace appshell::updater {

namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// Awaits `step` for at most `limit`: its result, or none when the time ran out first
// (the step is then cancelled, which ends its transfer).
template <class T>
asio::awaitable<std::optional<T>> within(std::chrono::milliseconds limit, asio::awaitable<T> step) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto outcome =
        co_await (std::move(step) || timer.async_wait(asio::as_tuple(asio::use_awaitable)));
    // Index 0 is the step's branch of the variant built by ||; any other index means the timer
    // fired first.
    if (outcome.index() != 0) {
        co_return std::nullopt;
    }
    co_return std::get<0>(std::move(outcome));
}

// The latest moment by which `received` bytes must have come: the grace, then the
// minimum rate.
Clock::time_point due(Clock::time_point head, const NetworkBounds& bounds, std::uint64_t received) {
    // Worked example: min_rate 1000 bytes/s with 50000 bytes received gives 50 s; with a
    // rate_grace of 10 s the deadline is head + 60 s.
    const std::chrono::duration<double> at_rate(static_cast<double>(received) /
                                                static_cast<double>(bounds.min_rate));
    return head + bounds.rate_grace + std::chrono::duration_cast<Clock::duration>(at_rate);
}

std::optional<std::uint64_t> content_length(const zuvo::http::Headers& headers) {
    const auto field = zuvo::http::find_header(headers, "Content-Length");
    std::uint64_t length = 0;
    if (!field || field->empty()) {
        return std::nullopt;
    }
    // Only a field made entirely of digits counts: "12a" stops early and an empty field was
    // refused above. Both read as no announced length rather than as an error.
    const auto [end, error] = std::from_chars(field->data(), field->data() + field->size(), length);
    if (error != std::errc{} || end != field->data() + field->size()) {
        return std::nullopt;
    }
    return length;
}

std::string too_slow(const NetworkBounds& bounds) {
    return fmt::format("Update download failed: request or response body error: the body came "
                       "slower than {} bytes per second",
                       bounds.min_rate);
}

std::string too_large() {
    return fmt::format("Update download failed: the update is larger than {} bytes",
                       max_update_size);
}

} // namespace

boost::asio::awaitable<std::expected<StagedFile, std::string>>
download_verified(zuvo::http::Client client, Release release, PublicKey key,
                  std::filesystem::path program, NetworkBounds bounds, ProgressSink progress) {
    const auto signature = decode_signature(release.signature);
    if (!signature) {
        co_return std::unexpected(signature.error());
    }
    if (auto header = verify_signature_header(key, *signature); !header) {
        co_return std::unexpected(header.error());
    }

    zuvo::http::Request get{.method = "GET", .url = release.url};
    get.headers.push_back({"Accept", "application/octet-stream"});
    auto sending = client.send(std::move(get));
    auto answered = co_await within(bounds.head, std::move(sending));
    if (!answered) {
        co_return std::unexpected(fmt::format(
            "Update download failed: error sending request for url ({}): operation timed out",
            release.url));
    }
    auto& response = *answered;
    if (!response) {
        co_return std::unexpected(
            fmt::format("Update download failed: {}", response.error().display()));
    }
    // The rate deadline counts from the moment the headers arrived, not from when the request was
    // sent.
    const auto head = Clock::now();
    if (response->status() < 200 || response->status() > 299) {
        co_return std::unexpected(fmt::format("Update download failed: {} answered {}", release.url,
                                              zuvo::http::status_display(response->status())));
    }
    const auto length = content_length(response->headers());
    // An announced length over the limit is refused before any file is created. An absent or
    // unparsable length is checked only as bytes arrive.
    if (length && *length > max_update_size) {
        co_return std::unexpected(too_large());
    }

    auto staged = StagedFile::create_beside(program);
    if (!staged) {
        co_return std::unexpected(staged.error());
    }
    progress({.kind = DownloadProgress::Kind::started, .content_length = length});
    Blake2b512 hasher;
    std::uint64_t received = 0;
    for (;;) {
        // Rounded up, so a fraction of a millisecond still left becomes a 1 ms wait rather than an
        // expired deadline; zero or less means the rate was missed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due(head, bounds, received) -
                                                                       Clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            co_return std::unexpected(too_slow(bounds));
        }
        // The wait is the shorter of the allowed silence and the time left to the rate deadline: a
        // 30 s chunk bound with 5 s left waits only 5 s.
        auto chunk = co_await response->next_chunk(std::min(bounds.chunk, left));
        if (!chunk) {
            // A timeout counts as too slow only once the rate deadline has passed. A timeout with
            // time still left means the silence bound ran out, and it is reported as the client's
            // own error.
            if (chunk.error().kind == zuvo::http::ErrorKind::timeout &&
                Clock::now() >= due(head, bounds, received)) {
                co_return std::unexpected(too_slow(bounds));
            }
            co_return std::unexpected(
                fmt::format("Update download failed: {}", chunk.error().display()));
        }
        // An empty chunk marks the end of the body.
        if (chunk->empty()) {
            break;
        }
        received += chunk->size();
        // Tested before the chunk is appended, so even without a usable Content-Length no more
        // than the limit is ever written to disk.
        if (received > max_update_size) {
            co_return std::unexpected(too_large());
        }
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(chunk->data()), chunk->size());
        if (auto appended = staged->append(bytes); !appended) {
            co_return std::unexpected(appended.error());
        }
        // Only the prehashed kind needs a running digest; the other kind is verified by reading
        // the whole staged file back after the loop.
        if (signature->algorithm == SignatureAlgorithm::ed25519_prehashed) {
            hasher.update(bytes);
        }
        progress({.kind = DownloadProgress::Kind::progress, .chunk_length = bytes.size()});
    }
    progress({.kind = DownloadProgress::Kind::finished});

    // Either way, the file is returned only after this verification succeeds.
    const auto verified = signature->algorithm == SignatureAlgorithm::ed25519_prehashed
                              ? verify_prehashed(key, *signature, hasher.finish())
                              : staged->check_contents([&](std::span<const std::uint8_t> file) {
                                    return verify_file(key, *signature, file);
                                });
    if (!verified) {
        co_return std::unexpected(verified.error());
    }
    co_return std::move(*staged);
}

} // namespace appshell::updater

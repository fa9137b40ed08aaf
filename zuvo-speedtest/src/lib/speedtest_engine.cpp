/*
 * Runs the whole test. Providers are tried in order for ping and then download until one passes
 * both; after that the upload phase walks the list again. One SpeedtestProgress record is shared
 * by reference with every step and changed in place, and emit hands the sink a copy after each
 * change, so the sink sees a sequence of snapshots. Cancellation is polled between steps and ends
 * the run as success, so the last emitted snapshot stands as the final state.
 */
#include "zuvo-speedtest/src/lib/speedtest_engine.hpp"

#include "zuvo-speedtest/src/lib/engine_steps.hpp"

#include <fmt/format.h>

namespace zuvo::speedtest {

namespace {

namespace asio = boost::asio;

// Only the connection set-up uses this limit; each request's own time-out comes from the
// configuration.
constexpr auto connect_timeout = std::chrono::seconds(10);

void emit(const SpeedtestProgress& progress, const ProgressSink& sink) {
    sink(clone_speedtest_progress(progress));
}

// The upload phase walks the whole list again from its first entry. Ends silently on a
// cancelled token; a provider whose upload fails hands over to the next one.
asio::awaitable<bool> run_upload_phase(http::Client client, const SpeedtestConfig& config,
                                       SpeedtestProgress& progress, const ProgressSink& sink,
                                       CancelToken token) {
    for (const auto& provider : config.providers) {
        if (token.is_cancelled()) {
            co_return false;
        }
        if (!provider.upload_url) {
            continue;
        }
        progress.phase = "upload";
        emit(progress, sink);
        auto mbps =
            co_await measure_upload(client, *provider.upload_url, config, progress, sink, token);
        if (mbps) {
            progress.upload_mbps = *mbps;
            emit(progress, sink);
            co_return true;
        }
    }
    // Reached when no provider has an upload URL or every upload failed; the run still ends in
    // "done", with upload_mbps unset.
    co_return true;
}

} // namespace

std::chrono::milliseconds millis_setting(std::uint32_t millis) {
    return std::chrono::milliseconds(millis);
}

asio::awaitable<std::expected<ProviderResult, std::string>>
test_provider(http::Client client, const SpeedtestConfig& config, const Provider& provider,
              SpeedtestProgress& progress, const ProgressSink& sink, CancelToken token) {
    progress.phase = "ping";
    emit(progress, sink);
    auto ping = co_await measure_ping(client, provider.ping_url, token,
                                      millis_setting(config.ping_timeout_ms), config.ping_count);
    // A ping failure skips the download for this provider; the message goes back to run_speedtest,
    // which drops it.
    if (!ping) {
        co_return std::unexpected(std::move(ping.error()));
    }
    progress.ping_ms = *ping;
    emit(progress, sink);
    // Checked after ping so a cancelled run does not start a download; the error only signals the
    // caller, which then stops at its own check.
    if (token.is_cancelled()) {
        co_return std::unexpected(std::string("Cancelled"));
    }

    progress.phase = "download";
    emit(progress, sink);
    auto download =
        co_await measure_download(client, provider.download_urls, config, progress, sink, token);
    if (!download) {
        co_return std::unexpected(std::move(download.error()));
    }
    progress.download_mbps = *download;
    emit(progress, sink);
    co_return ProviderResult{*ping, *download};
}

asio::awaitable<std::expected<void, std::string>>
run_speedtest(SpeedtestConfig config, CancelToken token, ProgressSink sink) {
    auto client = http::Client::create({.connect_timeout = connect_timeout});
    if (!client) {
        co_return std::unexpected(fmt::format("HTTP client error: {}", client.error().display()));
    }

    SpeedtestProgress progress{.phase = "ping"};
    emit(progress, sink);

    bool passed = false;
    for (std::size_t i = 0; i < config.providers.size(); ++i) {
        if (token.is_cancelled()) {
            co_return std::expected<void, std::string>{};
        }
        const auto& provider = config.providers[i];
        progress.provider = provider.name;
        // The reason a provider failed is never shown: the next one is tried.
        const auto result =
            co_await test_provider(*client, config, provider, progress, sink, token);
        if (result) {
            passed = true;
            break;
        }
        // Cleared so the next provider's snapshots do not show the failed provider's figures;
        // provider itself is overwritten on the next pass.
        progress.ping_ms.reset();
        progress.download_mbps.reset();
        // retrying and the phase reset are announced only when another provider remains; after the
        // last one the error block below reports instead.
        if (i + 1 < config.providers.size()) {
            progress.retrying = true;
            progress.phase = "ping";
            emit(progress, sink);
        }
    }
    if (!passed) {
        progress.phase = "error";
        progress.error = "All speedtest servers unreachable";
        emit(progress, sink);
        co_return std::expected<void, std::string>{};
    }
    // A cancel during the download can still leave a passing result, so the token is checked again
    // before the upload starts.
    if (token.is_cancelled()) {
        co_return std::expected<void, std::string>{};
    }
    // retrying stays set from an earlier failed provider until here, so the upload snapshots no
    // longer carry it.
    progress.retrying.reset();

    if (!co_await run_upload_phase(*client, config, progress, sink, token)) {
        co_return std::expected<void, std::string>{};
    }
    progress.phase = "done";
    progress.retrying.reset();
    emit(progress, sink);
    co_return std::expected<void, std::string>{};
}

} // namespace zuvo::speedtest

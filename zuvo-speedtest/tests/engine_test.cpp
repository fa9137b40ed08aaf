// The engine against the loopback speed-test server: the event sequences of each
// road through a run, the bounds on hostile servers, and cancellation at each check.

#include "tools/speedtest-server/speedtest_server.hpp"
#include "zuvo-speedtest/src/lib/speedtest_engine.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <cctype>
#include <gtest/gtest.h>
#include <mutex>

namespace zuvo::speedtest {
namespace {

using namespace std::chrono_literals;
using Events = std::vector<std::string>;

// The event's JSON with every figure written as "#": the figures depend on timing,
// their presence and place do not.
std::string shape(const SpeedtestProgress& progress) {
    // Every figure is replaced by '#'. For {"phase":"ping","ping_ms":12} the output is
    // {"phase":"ping","ping_ms":#}, so one expected string fits any timing.
    const auto json = speedtest_progress_to_json(progress);
    std::string out;
    for (std::size_t i = 0; i < json.size(); ++i) {
        out += json[i];
        // A digit right after a colon starts a number. '#' is appended once and the inner loop
        // moves i past the remaining digits, so "ping_ms":123 becomes "ping_ms":#. Quoted values
        // begin with a quote and are copied unchanged.
        if (json[i] == ':' && i + 1 < json.size() && std::isdigit(json[i + 1]) != 0) {
            out += '#';
            while (i + 1 < json.size() && std::isdigit(json[i + 1]) != 0) {
                ++i;
            }
        }
    }
    return out;
}

// Each test gets its own server, a one-thread pool and an empty event list. The sink appends from
// the pool thread while finish reads from the test thread, so both take mutex.
class Engine : public ::testing::Test {
  protected:
    // What one provider offers, as paths on the server.
    struct Paths {
        std::string name;
        std::string ping = "/ping";
        // By default a provider offers one 200,000-byte download and no upload URL, so its run
        // ends after the download phase.
        std::vector<std::string> downloads = {"/download?bytes=200000"};
        std::optional<std::string> upload = std::nullopt;
    };

    Provider provider(const Paths& paths) {
        Provider p{.name = paths.name, .ping_url = server.url(paths.ping)};
        for (const auto& path : paths.downloads) {
            // Every download URL is listed with bytes 0, in the order given.
            p.download_urls.push_back({0, server.url(path)});
        }
        if (paths.upload) {
            p.upload_url = server.url(*paths.upload);
        }
        return p;
    }

    // Small time-outs, no minimum and no timed download events unless a test asks.
    SpeedtestConfig config(const std::vector<Paths>& providers) {
        // A progress interval of 600,000 ms is ten minutes, far beyond any run here. Tests that
        // want timed events lower it.
        SpeedtestConfig c{.ping_count = 1,
                          .ping_timeout_ms = 2000,
                          .download_timeout_ms = 2000,
                          .upload_timeout_ms = 2000,
                          .min_test_duration_secs = 0,
                          .progress_interval_ms = 600'000};
        for (const auto& paths : providers) {
            c.providers.push_back(provider(paths));
        }
        return c;
    }

    // Runs the engine on a worker of its own; `on_event` sees each record as it is
    // emitted, on the run's thread (a test cancels from there to hit a check point).
    Events run(SpeedtestConfig c, CancelToken token = {},
               std::function<void(const SpeedtestProgress&)> on_event = {}) {
        auto done = start(std::move(c), std::move(token), std::move(on_event));
        return finish(done);
    }

    std::future<std::expected<void, std::string>>
    start(SpeedtestConfig c, CancelToken token,
          std::function<void(const SpeedtestProgress&)> on_event = {}) {
        // on_event is called before the lock is taken, so a callback that cancels the token does
        // so without holding mutex.
        ProgressSink sink = [this, on_event](SpeedtestProgress progress) {
            if (on_event) {
                on_event(progress);
            }
            const std::lock_guard lock(mutex);
            events.push_back(shape(progress));
        };
        // The run is spawned on the pool's one thread, and use_future turns its result into the
        // future that finish waits on.
        return boost::asio::co_spawn(pool, run_speedtest(std::move(c), token, std::move(sink)),
                                     boost::asio::use_future);
    }

    Events finish(std::future<std::expected<void, std::string>>& done) {
        // A 30 s limit makes a hung run fail the test with no events instead of blocking the
        // suite.
        if (done.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << "the run did not end";
            return {};
        }
        const auto outcome = done.get();
        // Every run here must end with a value. Failures such as all servers being unreachable are
        // expected as error events, not as an error result.
        EXPECT_TRUE(outcome.has_value()) << outcome.error();
        const std::lock_guard lock(mutex);
        return events;
    }

    std::size_t requests_to(std::string_view path) {
        std::size_t count = 0;
        for (const auto& request : server.http().requests()) {
            // Paths are compared without their query: a request to /download?bytes=1000 counts
            // under "/download", as the counts in the tests below rely on.
            count += request.path == path;
        }
        return count;
    }

    speedtest_server::SpeedtestServer server;
    // With one thread, the engine's steps and every sink call run one after another.
    boost::asio::thread_pool pool{1};
    std::mutex mutex;
    Events events;
};

// The first event of every run: the ping phase with no provider yet.
const std::string ping = R"({"phase":"ping"})";
// The last event when B, the last provider, fails after an earlier provider did. retrying stays
// true from the fall-over.
const std::string error_after_b =
    R"({"phase":"error","provider":"B","error":"All speedtest servers unreachable","retrying":true})";

// With no providers, the run goes from the start event straight to the error, which names no
// provider.
TEST_F(Engine, EmptyListReportsEveryServerUnreachable) {
    EXPECT_EQ(run(config({})),
              (Events{ping, R"({"phase":"error","error":"All speedtest servers unreachable"})"}));
}

TEST_F(Engine, TwoFailingPingsEndInTheErrorEvent) {
    // Each failing provider is followed by a ping event with its name and retrying, and the next
    // provider's ping event also carries retrying.
    const auto events =
        run(config({{.name = "A", .ping = "/status/404"}, {.name = "B", .ping = "/status/500"}}));
    EXPECT_EQ(events,
              (Events{ping, R"({"phase":"ping","provider":"A"})",
                      R"({"phase":"ping","provider":"A","retrying":true})",
                      R"({"phase":"ping","provider":"B","retrying":true})", error_after_b}));
}

TEST_F(Engine, FallOverCarriesRetryingUpToTheDownloadResult) {
    // A's 404 ping sends the run on to B. retrying stays on B's events up to the download result
    // and is absent from the upload and done events.
    const auto events =
        run(config({{.name = "A", .ping = "/status/404"}, {.name = "B", .upload = "/upload"}}));
    const std::string b_download = R"({"phase":"download","ping_ms":#,"download_mbps":#,)"
                                   R"("provider":"B","retrying":true})";
    const std::string b_upload =
        R"({"phase":"upload","ping_ms":#,"download_mbps":#,"upload_mbps":#,"provider":"B"})";
    EXPECT_EQ(events, (Events{ping, R"({"phase":"ping","provider":"A"})",
                              R"({"phase":"ping","provider":"A","retrying":true})",
                              R"({"phase":"ping","provider":"B","retrying":true})",
                              R"({"phase":"ping","ping_ms":#,"provider":"B","retrying":true})",
                              R"({"phase":"download","ping_ms":#,"provider":"B","retrying":true})",
                              b_download, // the end of the URL
                              b_download, // the result
                              R"({"phase":"upload","ping_ms":#,"download_mbps":#,"provider":"B"})",
                              b_upload, // the request
                              b_upload, // the result
                              R"({"phase":"done","ping_ms":#,"download_mbps":#,"upload_mbps":#,)"
                              R"("provider":"B"})"}));
}

TEST_F(Engine, ZeroPingCountFailsEveryProvider) {
    auto c = config({{.name = "A"}, {.name = "B"}});
    // With zero pings no request is made at all, and each provider fails the way a failed ping
    // does.
    c.ping_count = 0;
    EXPECT_EQ(run(c),
              (Events{ping, R"({"phase":"ping","provider":"A"})",
                      R"({"phase":"ping","provider":"A","retrying":true})",
                      R"({"phase":"ping","provider":"B","retrying":true})", error_after_b}));
    EXPECT_EQ(server.http().request_count(), 0u);
}

TEST_F(Engine, ProvidersFailOnALatePingOrNoUsableDownload) {
    // slow fails its ping by time-out. empty passes its ping but has no download URL. B's two URLs
    // fail, one by status and one by a head that never comes. Each failure adds the provider's
    // ping event with retrying.
    auto c = config({{.name = "slow", .ping = "/ping?delay_ms=1000"},
                     {.name = "empty", .downloads = {}},
                     {.name = "B", .downloads = {"/status/404", "/stall-head"}}});
    c.ping_timeout_ms = 100;
    c.download_timeout_ms = 100;
    const auto events = run(c);
    EXPECT_EQ(events,
              (Events{ping, R"({"phase":"ping","provider":"slow"})",
                      R"({"phase":"ping","provider":"slow","retrying":true})",
                      R"({"phase":"ping","provider":"empty","retrying":true})",
                      R"({"phase":"ping","ping_ms":#,"provider":"empty","retrying":true})",
                      R"({"phase":"download","ping_ms":#,"provider":"empty","retrying":true})",
                      R"({"phase":"ping","provider":"empty","retrying":true})",
                      R"({"phase":"ping","provider":"B","retrying":true})",
                      R"({"phase":"ping","ping_ms":#,"provider":"B","retrying":true})",
                      R"({"phase":"download","ping_ms":#,"provider":"B","retrying":true})",
                      error_after_b}));
    // The stalled URL is tried once and ends on the 100 ms download time-out.
    EXPECT_EQ(requests_to("/stall-head"), 1u);
}

TEST_F(Engine, FailedDownloadUrlIsPassedOverWithoutAnEvent) {
    const auto events =
        run(config({{.name = "A", .downloads = {"/status/404", "/download?bytes=1000"}}}));
    // The result figure appears twice: once at the end of the URL read and once as the phase
    // result.
    const std::string result =
        R"({"phase":"download","ping_ms":#,"download_mbps":#,"provider":"A"})";
    EXPECT_EQ(events, (Events{ping, R"({"phase":"ping","provider":"A"})",
                              R"({"phase":"ping","ping_ms":#,"provider":"A"})",
                              R"({"phase":"download","ping_ms":#,"provider":"A"})", result, result,
                              R"({"phase":"done","ping_ms":#,"download_mbps":#,"provider":"A"})"}));
    EXPECT_EQ(requests_to("/status/404"), 1u);
}

TEST_F(Engine, ZeroMinimumEndsEachPhaseAfterItsFirstSuccess) {
    // With a zero minimum, the 1000-byte URL ends the download phase, so the 2000-byte URL is
    // never requested. One upload request of 250,000 body bytes ends the upload phase.
    run(config({{.name = "A",
                 .downloads = {"/status/404", "/download?bytes=1000", "/download?bytes=2000"},
                 .upload = "/upload"}}));
    EXPECT_EQ(requests_to("/download"), 1u);
    EXPECT_EQ(requests_to("/upload"), 1u);
    EXPECT_EQ(server.http().body_bytes_received(), 250'000u);
}

TEST_F(Engine, PhasesBelowTheMinimumUseWhatWasMeasured) {
    auto c = config({{.name = "A",
                      .downloads = {"/download?bytes=1000", "/download?bytes=2000"},
                      .upload = "/upload"}});
    // A one-hour minimum is never reached. Both download URLs are read, the upload ends by itself,
    // and the run still ends with done.
    c.min_test_duration_secs = 3600;
    const auto events = run(c);
    EXPECT_EQ(requests_to("/download"), 2u);
    // The upload stops after its eighth size: 19,750,000 bytes in all.
    EXPECT_EQ(requests_to("/upload"), 8u);
    EXPECT_EQ(server.http().body_bytes_received(), 19'750'000u);
    for (const auto& request : server.http().requests()) {
        // Every upload body is sent as application/octet-stream.
        if (request.method == "POST") {
            EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
        }
    }
    EXPECT_EQ(events.back(),
              R"({"phase":"done","ping_ms":#,"download_mbps":#,"upload_mbps":#,"provider":"A"})");
}

TEST_F(Engine, WithoutUploadUrlDoneFollowsTheDownloadResult) {
    // With no upload URL on A, done follows A's download result directly and B is never needed.
    const auto events = run(config({{.name = "A"}, {.name = "B"}}));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2],
              R"({"phase":"download","ping_ms":#,"download_mbps":#,"provider":"A"})");
    EXPECT_EQ(events.back(), R"({"phase":"done","ping_ms":#,"download_mbps":#,"provider":"A"})");
}

TEST_F(Engine, UploadMovesOnAfterAFailedFirstRequestAndStopsAfterALaterOne) {
    // B's upload answers once, then fails.
    std::atomic<int> uploads = 0;
    server.http().route("POST", "/once",
                        [&](test_http::Exchange& exchange) -> boost::asio::awaitable<void> {
                            // The first request gets 200, and each later one gets 500.
                            test_http::Response answer{.status = uploads++ == 0 ? 200 : 500};
                            co_await exchange.respond(std::move(answer));
                        });
    auto c = config(
        {{.name = "A", .upload = "/status/500"}, {.name = "B", .upload = "/once"}, {.name = "C"}});
    c.min_test_duration_secs = 3600;
    const auto events = run(c);
    const std::string upload = R"({"phase":"upload","ping_ms":#,"download_mbps":#,"provider":"A"})";
    const std::string figure =
        R"({"phase":"upload","ping_ms":#,"download_mbps":#,"upload_mbps":#,"provider":"A"})";
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(Events(events.end() - 5, events.end()),
              (Events{upload, upload, figure, figure,
                      R"({"phase":"done","ping_ms":#,"download_mbps":#,"upload_mbps":#,)"
                      R"("provider":"A"})"}));
    EXPECT_EQ(uploads, 2);
}

// One hostile download URL. bound is the wall-clock limit for the whole run, and measures chooses
// between expecting done and expecting the all-unreachable error.
struct HostileDownload {
    std::string name;
    std::string path;
    bool measures; // whether the URL counts
    std::chrono::milliseconds bound;
};

class EngineHostileDownload : public Engine,
                              public ::testing::WithParamInterface<HostileDownload> {};

// Download time-out 200 ms: the head within 200 ms, the URL read within 400 ms, each
// chunk within 5 s.
TEST_P(EngineHostileDownload, EndsTheUrlWithinItsBound) {
    auto c = config({{.name = "A", .downloads = {GetParam().path}}});
    c.download_timeout_ms = 200;
    // The time covers the whole run, ping included, not the download alone.
    const auto start = std::chrono::steady_clock::now();
    const auto events = run(c);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, GetParam().bound);
    if (GetParam().measures) {
        EXPECT_EQ(events.back(),
                  R"({"phase":"done","ping_ms":#,"download_mbps":#,"provider":"A"})");
    } else {
        EXPECT_EQ(
            events.back(),
            R"({"phase":"error","provider":"A","error":"All speedtest servers unreachable"})");
    }
}

// Servers that never send a head, or that send an error status, fail the URL. Bodies that never
// end, trickle, close early or stall still give a measurement. StallMidBody waits out the
// per-chunk limit and so gets 8 s. Each case is named by its name field.
INSTANTIATE_TEST_SUITE_P(
    Servers, EngineHostileDownload,
    ::testing::Values(HostileDownload{"StallBeforeHead", "/stall-head", false, 2s},
                      HostileDownload{"BadStatus", "/status/503", false, 2s},
                      HostileDownload{"EndlessBody", "/download", true, 2s},
                      HostileDownload{"EndlessSlowBody", "/download?rate=100000", true, 2s},
                      HostileDownload{"Trickle", "/trickle?interval_ms=50", true, 2s},
                      HostileDownload{"CloseMidBody", "/close-mid-body?bytes=100000", true, 2s},
                      HostileDownload{"StallMidBody", "/stall-body?bytes=1000", true, 8s}),
    [](const auto& info) { return info.param.name; });

TEST_F(Engine, UploadAnswerThatNeverEndsIsBoundedByTheUploadTimeout) {
    // The upload's answer never completes. With a 200 ms upload time-out the run must end within 3
    // s and still report an upload figure.
    auto c = config({{.name = "A", .upload = "/upload-stall-answer"}});
    c.upload_timeout_ms = 200;
    const auto start = std::chrono::steady_clock::now();
    const auto events = run(c);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(events.back(),
              R"({"phase":"done","ping_ms":#,"download_mbps":#,"upload_mbps":#,"provider":"A"})");
}

TEST_F(Engine, TimedDownloadEventsCarryTheRunningFigure) {
    // At least 4 matching events are required, below the six expected, leaving room for scheduling
    // delay.
    auto c = config({{.name = "A", .downloads = {"/download?bytes=300000&rate=1000000"}}});
    c.progress_interval_ms = 50;
    const auto events = run(c);
    const std::string figure =
        R"({"phase":"download","ping_ms":#,"download_mbps":#,"provider":"A"})";
    // About six timed events in 300 ms, then the end of the URL and the result.
    EXPECT_GE(std::count(events.begin(), events.end(), figure), 4);
}

// Cancellation at each check point.

TEST_F(Engine, CancelDuringThePingSeriesStillReportsThePing) {
    // The test runs once with B after A and once with A last. A's ping is held for 300 ms, and the
    // token is cancelled once the first of three pings has reached the server.
    for (const bool last : {false, true}) {
        events.clear();
        std::vector<Paths> providers = {{.name = "A", .ping = "/ping?delay_ms=300"}};
        if (!last) {
            providers.push_back({.name = "B"});
        }
        auto c = config(providers);
        c.ping_count = 3;
        CancelToken token;
        const auto before = server.http().request_count();
        auto done = start(c, token);
        ASSERT_TRUE(server.http().wait_for_requests(before + 1, 5s));
        token.cancel();
        const auto result = finish(done);
        Events expected = {ping, R"({"phase":"ping","provider":"A"})",
                           R"({"phase":"ping","ping_ms":#,"provider":"A"})"};
        expected.push_back(
            last ? R"({"phase":"error","provider":"A","error":"All speedtest servers unreachable"})"
                 : R"({"phase":"ping","provider":"A","retrying":true})");
        EXPECT_EQ(result, expected) << (last ? "last provider" : "another follows");
        // Only the first of the three pings is ever sent.
        EXPECT_EQ(server.http().request_count(), before + 1);
    }
}

TEST_F(Engine, CancelWhileReadingCountsTheUrlAndReportsTheDownload) {
    // The first URL is throttled by rate=2000000 and the interval is 20 ms, so a timed figure
    // arrives while the URL is still being read. The callback cancels on that first download event
    // with a figure.
    auto c = config({{.name = "A", .downloads = {"/download?rate=2000000", "/download"}}});
    c.progress_interval_ms = 20;
    const CancelToken token;
    const auto events = run(c, token, [&](const SpeedtestProgress& progress) {
        if (progress.phase == "download" && progress.download_mbps) {
            token.cancel();
        }
    });
    const std::string figure =
        R"({"phase":"download","ping_ms":#,"download_mbps":#,"provider":"A"})";
    EXPECT_EQ(events,
              (Events{ping, R"({"phase":"ping","provider":"A"})",
                      R"({"phase":"ping","ping_ms":#,"provider":"A"})",
                      R"({"phase":"download","ping_ms":#,"provider":"A"})", figure /* timed */,
                      figure /* the end of the URL */, figure /* the result */}));
    // Both URLs have the path /download, so a count of one shows the second URL was never
    // requested.
    EXPECT_EQ(requests_to("/download"), 1u);
}

TEST_F(Engine, CancelAfterAnUploadRequestStillEndsWithDone) {
    // The callback cancels on the first event carrying an upload figure, which follows the first
    // upload request. No second request goes out, but done is still emitted.
    auto c = config({{.name = "A", .upload = "/upload"}});
    c.min_test_duration_secs = 3600;
    const CancelToken token;
    const auto events = run(c, token, [&](const SpeedtestProgress& progress) {
        if (progress.upload_mbps) {
            token.cancel();
        }
    });
    const std::string figure =
        R"({"phase":"upload","ping_ms":#,"download_mbps":#,"upload_mbps":#,"provider":"A"})";
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(Events(events.end() - 3, events.end()),
              (Events{figure, figure,
                      R"({"phase":"done","ping_ms":#,"download_mbps":#,"upload_mbps":#,)"
                      R"("provider":"A"})"}));
    EXPECT_EQ(requests_to("/upload"), 1u);
}

TEST_F(Engine, CancelBeforeAnyUploadRequest) {
    const std::string upload_a =
        R"({"phase":"upload","ping_ms":#,"download_mbps":#,"provider":"A"})";
    // The token is cancelled on the first upload event, before its request. As the last provider,
    // A ends with done. With B following, the run ends on that upload event with no done.
    for (const bool last : {false, true}) {
        events.clear();
        std::vector<Paths> providers = {{.name = "A", .upload = "/upload"}};
        if (!last) {
            providers.push_back({.name = "B", .upload = "/upload"});
        }
        const CancelToken token;
        const auto result = run(config(providers), token, [&](const SpeedtestProgress& progress) {
            if (progress.phase == "upload") {
                token.cancel();
            }
        });
        ASSERT_GE(result.size(), 2u);
        if (last) {
            EXPECT_EQ(Events(result.end() - 2, result.end()),
                      (Events{upload_a, R"({"phase":"done","ping_ms":#,"download_mbps":#,)"
                                        R"("provider":"A"})"}));
        } else {
            EXPECT_EQ(result.back(), upload_a);
        }
    }
    // Neither pass sends an upload request.
    EXPECT_EQ(requests_to("/upload"), 0u);
}

TEST_F(Engine, CancelledBeforeTheFirstProviderEmitsOnlyTheStart) {
    // Cancelled before the run starts: only the start event is emitted, and no request reaches the
    // server.
    const CancelToken token;
    token.cancel();
    EXPECT_EQ(run(config({{.name = "A"}}), token), (Events{ping}));
    EXPECT_EQ(server.http().request_count(), 0u);
}

} // namespace
} // namespace zuvo::speedtest

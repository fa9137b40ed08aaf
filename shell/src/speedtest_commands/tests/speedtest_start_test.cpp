/*
 * Runs speedtest_start end to end against a local speed-test server. A recording app handle
 * captures the emitted events. Each run is spawned as a future so a test can cancel it or start
 * another while it is still going. A TearDown step empties the process-wide slot between tests.
 * The tests cover a normal run, refused emits, configs that do not read, cancelling a run, and a
 * newer run replacing an older one.
 */
#include "appshell/testing/recording_app.hpp"
#include "shell/src/speedtest_commands/cancel_slot.hpp"
#include "shell/src/speedtest_commands/speedtest_commands.hpp"
#include "shell/src/speedtest_commands/tests/run_task.hpp"
#include "tools/speedtest-server/speedtest_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace zuvo::speedtest {
namespace {

using namespace std::chrono_literals;

class SpeedtestStart : public ::testing::Test {
  protected:
    // One provider; `ping` is its ping path, so a test can slow the run down.
    std::string config_text(std::string_view ping = "/ping", std::uint32_t ping_count = 1) {
        // Doubled braces escape fmt's placeholders. Only the ping path and the ping count vary,
        // and a delayed ping path keeps a run busy for as long as a test needs.
        return fmt::format(
            R"({{"providers":[{{"name":"A","ping_url":"{}",)"
            R"("download_urls":[{{"bytes":0,"url":"{}"}}],"upload_url":"{}"}}],)"
            R"("ping_count":{},"ping_timeout_ms":5000,"download_timeout_ms":2000,)"
            R"("upload_timeout_ms":2000,"min_test_duration_secs":0,"progress_interval_ms":100}})",
            server.url(ping), server.url("/download?bytes=10000"), server.url("/upload"),
            ping_count);
    }

    // Returns at once with a future, so the test can act while the run is still going.
    std::future<shell::CommandResult> start(std::string config) {
        return boost::asio::co_spawn(appshell::task_runtime().executor(),
                                     speedtest_start(app.handle, std::move(config)),
                                     boost::asio::use_future);
    }

    // The 30 s limit turns a hung run into a test failure instead of a blocked test.
    static shell::CommandResult answer(std::future<shell::CommandResult>& call) {
        if (call.wait_for(30s) != std::future_status::ready) {
            throw std::runtime_error("speedtest_start did not answer");
        }
        return call.get();
    }

    // Cancels any run a test left armed, so it cannot go on into the next test through the shared
    // slot.
    void TearDown() override { speedtest_cancel_slot().cancel(); }

    speedtest_server::SpeedtestServer server;
    appshell::testing::RecordingHandle app = appshell::testing::make_recording_handle();
};

TEST_F(SpeedtestStart, RunsToDoneEmittingProgressAndEmptiesTheSlot) {
    auto call = start(config_text());
    EXPECT_EQ(answer(call), shell::json_null());
    const auto events = app.app->events();
    ASSERT_FALSE(events.empty());
    for (const auto& event : events) {
        EXPECT_EQ(event.name, "speedtest-progress");
    }
    // The first record is the ping phase and the last is done, with the slot emptied by release.
    EXPECT_EQ(events.front().payload_json, R"({"phase":"ping"})");
    EXPECT_TRUE(events.back().payload_json.starts_with(R"({"phase":"done","ping_ms":)"))
        << events.back().payload_json;
    EXPECT_TRUE(speedtest_cancel_slot().empty());
}

TEST_F(SpeedtestStart, ARefusedEmitIsDroppedAndTheRunGoesOn) {
    app.app->set_emit_failure("the event loop is gone");
    auto call = start(config_text());
    EXPECT_EQ(answer(call), shell::json_null());
    // With every emit refused, the run still reaches its upload request, as the server's last
    // request path shows.
    EXPECT_EQ(server.http().requests().back().path, "/upload");
}

TEST_F(SpeedtestStart, UnreadableConfigurationChangesNothing) {
    const CancelToken running;
    speedtest_cancel_slot().arm(running);
    // Each text fails while being read, and the reader's message comes back after "Invalid config:
    // ".
    for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
             {"", "EOF while parsing a value at line 1 column 0"},
             {R"({"providers":{}})", "invalid type: map, expected a sequence at line 1 column 13"},
             {"[]", "invalid length 0, expected struct SpeedtestConfig with 7 elements at line 1 "
                    "column 2"}}) {
        EXPECT_EQ(testing::run_task(speedtest_start(app.handle, text)),
                  std::unexpected("Invalid config: " + message));
    }
    EXPECT_TRUE(app.app->events().empty());
    // Reading fails before arm, so the token armed beforehand is neither cancelled nor replaced.
    EXPECT_FALSE(running.is_cancelled());
    EXPECT_TRUE(speedtest_cancel_slot().holds(running));
}

TEST_F(SpeedtestStart, CancelAnswersAtOnceAndTheRunThenAnswersNull) {
    // Three pings of 300 ms each keep the run busy long enough to cancel it while a ping is in
    // flight.
    auto call = start(config_text("/ping?delay_ms=300", 3));
    ASSERT_TRUE(app.app->wait_for_events(2, 5s));
    // Cancel only once the first ping is in flight at the server.
    ASSERT_TRUE(server.http().wait_for_requests(1, 5s));
    EXPECT_EQ(testing::run_task(speedtest_cancel()), shell::json_null());
    // The cancel has already answered while the run's future is still pending: cancel does not
    // wait for the run.
    EXPECT_EQ(call.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(answer(call), shell::json_null());
    // The ping in flight still counts; the provider then fails and it was the last.
    EXPECT_EQ(server.http().request_count(), 1u);
    EXPECT_TRUE(app.app->events().back().payload_json.starts_with(R"({"phase":"error")"));
}

TEST_F(SpeedtestStart, ANewerRunCancelsTheOlderAndKeepsItsPlaceInTheSlot) {
    // The older run's first ping reaches the server before the newer run starts. The newer run's
    // arm then cancels the older token.
    auto older = start(config_text("/ping?delay_ms=300", 3));
    ASSERT_TRUE(server.http().wait_for_requests(1, 5s));
    auto newer = start(config_text("/ping?delay_ms=2000", 1));
    ASSERT_TRUE(server.http().wait_for_requests(2, 5s));
    EXPECT_EQ(answer(older), shell::json_null());
    // The older run has ended; the newer one can still be reached.
    EXPECT_FALSE(speedtest_cancel_slot().empty());
    // The newer run's single ping takes 2000 ms, so it is still pending here.
    EXPECT_EQ(newer.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(testing::run_task(speedtest_cancel()), shell::json_null());
    EXPECT_EQ(answer(newer), shell::json_null());
    EXPECT_TRUE(speedtest_cancel_slot().empty());
}

} // namespace
} // namespace zuvo::speedtest

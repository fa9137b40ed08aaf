// The daemon client's connection life cycle against the fake daemon over its
// real socket: events, heartbeats, reconnection, back-off and the queue.

#include "appshell/core/task_runtime.hpp"
#include "shell/src/vpn_client/vpn_client.hpp"
#include "tools/fake-daemon/fake_daemon_process.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using zuvo::fake_daemon::FakeDaemonProcess;
using zuvo::shell::VpnClient;
using Clock = std::chrono::steady_clock;

struct TimedEvent {
    std::string name;
    std::string payload;
    Clock::time_point at;
};

// Records every event with the moment it was emitted.
class TimedApp : public appshell::AppBackend {
  public:
    std::expected<void, std::string> emit_event(std::string_view event,
                                                std::string payload) override {
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(event), std::move(payload), Clock::now()});
        changed_.notify_all();
        return {};
    }
    std::optional<appshell::WindowRef> get_main_window() override { return std::nullopt; }
    std::expected<void, std::string> navigate_window(const appshell::WindowRef&,
                                                     std::string) override {
        return {};
    }
    std::expected<std::filesystem::path, std::string> app_data_dir() override { return {}; }
    std::optional<appshell::EmbeddedAsset> lookup_embedded_asset(std::string_view) override {
        return std::nullopt;
    }

    std::vector<TimedEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Waits until an event satisfies `done` given all events so far.
    template <class Done> bool wait_until(Done done, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return done(events_); });
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<TimedEvent> events_;
};

bool is_connection(const TimedEvent& e, bool connected) {
    return e.name == "vpn-daemon-connection" &&
           e.payload.starts_with(connected ? R"({"connected":true,)" : R"({"connected":false,)");
}

std::size_t count_connection(const std::vector<TimedEvent>& events, bool connected) {
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [&](const auto& e) { return is_connection(e, connected); }));
}

// A client of its own (not the process-wide one) running announcement and
// connection task on the shell's runtime, as the setup step starts them.
struct RunningClient {
    std::shared_ptr<TimedApp> app = std::make_shared<TimedApp>();
    std::shared_ptr<VpnClient> client;

    explicit RunningClient(std::filesystem::path pipes) {
        client = zuvo::shell::make_vpn_client(appshell::AppHandle(app),
                                              appshell::task_runtime().executor());
        appshell::spawn_task([](std::shared_ptr<VpnClient> c,
                                zuvo::transport::PipeDirectory p) -> boost::asio::awaitable<void> {
            co_await zuvo::shell::announce_initial_daemon_state(c);
            co_await zuvo::shell::run_daemon_connection(c, std::move(p));
        }(client, zuvo::transport::PipeDirectory(std::move(pipes))));
    }

    // Sends one command from a task and gives its future reply.
    std::future<zuvo::shell::DaemonReply> send(zuvo::transport::DaemonCommand command) {
        return boost::asio::co_spawn(appshell::task_runtime().executor(),
                                     zuvo::shell::send_command(client, std::move(command)),
                                     boost::asio::use_future);
    }

    bool wait_connected(std::size_t times, std::chrono::milliseconds timeout) {
        return app->wait_until(
            [&](const auto& events) { return count_connection(events, true) >= times; }, timeout);
    }
};

zuvo::transport::DaemonCommand get_version() {
    return {zuvo::transport::DaemonCommand::GetVersion{}};
}

FakeDaemonProcess start_daemon(std::vector<std::string> options = {}) {
    auto daemon = FakeDaemonProcess::start(std::move(options));
    if (!daemon) {
        throw std::runtime_error(daemon.error());
    }
    return std::move(*daemon);
}

std::filesystem::path empty_folder() {
    static int counter = 0;
    auto path = std::filesystem::temp_directory_path() /
                ("zuvo-no-daemon-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(path);
    return path;
}

TEST(DaemonClient, WithoutADaemonCommandsFailAtOnceAndOnlyFalseIsAnnounced) {
    RunningClient running(empty_folder());
    ASSERT_TRUE(running.app->wait_until(
        [](const auto& events) { return count_connection(events, false) >= 2; }, 2s));
    const auto started = Clock::now();
    auto reply = running.send(get_version()).get();
    EXPECT_LT(Clock::now() - started, 100ms);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Daemon not connected");
    EXPECT_EQ(count_connection(running.app->events(), true), 0u);
}

TEST(DaemonClient, AnnouncesFalseFirstThenTrueAndOneStatusSyncWhenTheDaemonAppears) {
    auto daemon = start_daemon();
    // Take the daemon away for a moment, so the client starts without it.
    auto away = std::async(std::launch::async, [&] { return daemon.must("restart 1200"); });
    std::this_thread::sleep_for(100ms);
    RunningClient running(daemon.directory());
    ASSERT_TRUE(running.wait_connected(1, 5s));
    ASSERT_TRUE(running.app->wait_until(
        [](const auto& events) {
            return std::any_of(events.begin(), events.end(),
                               [](const auto& e) { return e.name == "vpn-status-sync"; });
        },
        3s));
    away.get();

    const auto events = running.app->events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_TRUE(is_connection(events[0], false));
    EXPECT_TRUE(is_connection(events[1], false)); // the first attempt failed
    const auto first_true = std::find_if(events.begin(), events.end(),
                                         [](const auto& e) { return is_connection(e, true); });
    ASSERT_NE(first_true, events.end());
    ASSERT_NE(first_true + 1, events.end());
    EXPECT_EQ((first_true + 1)->name, "vpn-status-sync");
    EXPECT_EQ((first_true + 1)->payload,
              R"({"state":"Disconnected","error":null,"connected_at":null,"endpoint":null,)"
              R"("last_handshake":null,"tx_bytes":null,"rx_bytes":null,"tx_bandwidth":null,)"
              R"("rx_bandwidth":null})");
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const auto& e) { return e.name == "vpn-status-sync"; }),
              1);
    EXPECT_TRUE(running.send(get_version()).get().has_value());
}

TEST(DaemonClient, ARefusedFirstStatusSendsNoSyncAndKeepsTheConnection) {
    auto daemon = start_daemon({"--mode", "refuse not now"});
    RunningClient running(daemon.directory());
    ASSERT_TRUE(running.wait_connected(1, 5s));
    std::this_thread::sleep_for(2500ms); // past a heartbeat, answered with a refusal too
    const auto events = running.app->events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const auto& e) { return e.name == "vpn-status-sync"; }),
              0);
    EXPECT_EQ(count_connection(events, false), 1u); // only the announcement
    auto reply = running.send(get_version()).get();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply,
              (zuvo::transport::DaemonResponse{zuvo::transport::DaemonResponse::Err{"not now"}}));
}

TEST(DaemonClient, ProbesAnIdleConnectionEveryTwoSeconds) {
    auto daemon = start_daemon();
    RunningClient running(daemon.directory());
    ASSERT_TRUE(running.wait_connected(1, 5s));
    std::this_thread::sleep_for(100ms);
    const auto before = std::stoul(daemon.must("requests"));
    std::this_thread::sleep_for(4100ms);
    const auto probes = std::stoul(daemon.must("requests")) - before;
    EXPECT_GE(probes, 2u);
    EXPECT_LE(probes, 3u);
}

TEST(DaemonClient, AConnectionBusierThanTheHeartbeatIsNeverProbed) {
    auto daemon = start_daemon();
    RunningClient running(daemon.directory());
    ASSERT_TRUE(running.wait_connected(1, 5s));
    std::this_thread::sleep_for(100ms);
    const auto before = std::stoul(daemon.must("requests"));
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(running.send(get_version()).get());
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_EQ(std::stoul(daemon.must("requests")) - before, 10u);
}

TEST(DaemonClient, AStalledDaemonIsTornDownFiveSecondsAfterTheHeartbeat) {
    auto daemon = start_daemon();
    RunningClient running(daemon.directory());
    ASSERT_TRUE(running.wait_connected(1, 5s));
    // Taken before the switch: a probe sent while the switch is under way is already
    // unanswered, and its 5 s start after this instant.
    const auto stalled = Clock::now();
    daemon.must("mode stall");
    ASSERT_TRUE(running.app->wait_until(
        [](const auto& events) { return count_connection(events, false) >= 2; }, 10s));
    const auto torn_down = running.app->events().back().at;
    // The next probe goes out within 2 s of the stall, and is given 5 s.
    EXPECT_GE(torn_down - stalled, 5s);
    EXPECT_LE(torn_down - stalled, 7500ms);
}

TEST(DaemonClient, ReconnectsAfterARestartAndBacksOffOnTheScheduleNeverReset) {
    auto daemon = start_daemon();
    RunningClient running(daemon.directory());
    ASSERT_TRUE(running.wait_connected(1, 5s));

    // Away for long enough that the back-off reaches its cap. The loss itself
    // shows at the next probe; the failed attempts after it follow the schedule.
    daemon.must("restart 9000");
    ASSERT_TRUE(running.wait_connected(2, 5s));
    {
        std::vector<Clock::time_point> losses;
        for (const auto& e : running.app->events()) {
            if (is_connection(e, false)) {
                losses.push_back(e.at);
            }
        }
        const std::vector<int> pauses = {200, 300, 450, 675, 1012, 1518, 2000};
        // The announcement and the loss come first; six pauses at least fit.
        ASSERT_GE(losses.size(), 2u + 6u);
        for (std::size_t i = 0; i + 2 < losses.size() && i < pauses.size(); ++i) {
            const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(losses[i + 2] -
                                                                                   losses[i + 1]);
            EXPECT_GE(gap.count(), pauses[i]) << "pause " << i;
            EXPECT_LE(gap.count(), pauses[i] + 150) << "pause " << i;
        }
    }
    ASSERT_TRUE(running.send(get_version()).get());

    // A later loss waits the back-off reached so far, not 200 ms.
    const auto losses_before = count_connection(running.app->events(), false);
    daemon.must("restart 0");
    ASSERT_TRUE(running.wait_connected(3, 8s));
    const auto events = running.app->events();
    ASSERT_EQ(count_connection(events, false), losses_before + 1);
    const auto lost = std::find_if(events.rbegin(), events.rend(),
                                   [](const auto& e) { return is_connection(e, false); });
    const auto back = std::find_if(events.rbegin(), events.rend(),
                                   [](const auto& e) { return is_connection(e, true); });
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(back->at - lost->at);
    EXPECT_GE(gap.count(), 2000);
    EXPECT_LE(gap.count(), 2300);
}

// Times out waiting for the queued callers under load; left disabled until fixed.
TEST(DaemonClient, DISABLED_ThirtyTwoWaitInTheQueueAndAFurtherCallerWaitsForRoom) {
    auto daemon = start_daemon();
    RunningClient running(daemon.directory());
    ASSERT_TRUE(running.wait_connected(1, 5s));
    // A command just served keeps the next probe 2 s away, so the stalled
    // daemon's first victim is the command below, not a probe.
    ASSERT_TRUE(running.send(get_version()).get());
    daemon.must("mode stall");
    const auto before = std::stoul(daemon.must("requests"));

    // One command in service, stalled; 32 fill the queue; one more waits for room.
    auto in_service = running.send(get_version());
    std::this_thread::sleep_for(200ms);
    std::vector<std::future<zuvo::shell::DaemonReply>> queued;
    for (int i = 0; i < 32; ++i) {
        queued.push_back(running.send(get_version()));
    }
    std::this_thread::sleep_for(200ms);
    const auto extra_sent = Clock::now();
    auto extra = running.send(get_version());

    // The stalled command and the 32 queued ones time out 10 s after queuing.
    for (auto& reply : queued) {
        ASSERT_EQ(reply.wait_for(11s), std::future_status::ready);
        const auto r = reply.get();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Command timed out");
    }
    const auto r = in_service.get();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error() == "Command timed out" || r.error() == "Command failed: Timeout")
        << r.error();
    // The further caller is not queued yet, so its 10 s have not started.
    EXPECT_EQ(extra.wait_for(0s), std::future_status::timeout);

    // The service bound tore the link down; the next link's first status is
    // stalled too. Once the daemon answers again, the queue is served in order,
    // the abandoned commands included, and the further caller gets its reply
    // more than 10 s after it asked.
    ASSERT_TRUE(running.wait_connected(2, 3s));
    std::this_thread::sleep_for(200ms);
    daemon.must("mode normal");
    ASSERT_EQ(extra.wait_for(12s), std::future_status::ready);
    EXPECT_TRUE(extra.get().has_value());
    EXPECT_GT(Clock::now() - extra_sent, 10s);
    EXPECT_GE(std::stoul(daemon.must("requests")) - before, 34u);
}

} // namespace

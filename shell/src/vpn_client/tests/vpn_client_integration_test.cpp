// The daemon client's connection life cycle against the fake daemon over its
// real socket: events, heartbeats, reconnection, back-off and the queue.

#include "appshell/core/task_runtime.hpp"
#include "shell/src/vpn_client/vpn_client.hpp"
#include "tools/fake-daemon/fake_daemon_process.hpp"
#include "tools/foreign-listener/foreign_listener.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

    // Waits until the first status after the connect was answered: from then
    // on, every request the daemon counts is a command or a probe.
    bool wait_synced(std::chrono::milliseconds timeout) {
        return app->wait_until(
            [](const auto& events) {
                return std::any_of(events.begin(), events.end(),
                                   [](const auto& e) { return e.name == "vpn-status-sync"; });
            },
            timeout);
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

// Waits until the daemon has received more than `count` requests.
bool wait_for_requests(const FakeDaemonProcess& daemon, unsigned long count,
                       std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (std::stoul(daemon.must("requests")) > count) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(DaemonClient, WithoutADaemonCommandsFailAtOnceAndOnlyFalseIsAnnounced) {
    RunningClient running(empty_folder());
    ASSERT_TRUE(running.app->wait_until(
        [](const auto& events) { return count_connection(events, false) >= 2; }, 2s));
    const auto started = Clock::now();
    auto reply = running.send(get_version()).get();
    // At once: nothing is queued, so no bound of the queue or the reply applies.
    EXPECT_LT(Clock::now() - started, 2s);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Daemon not connected");
    EXPECT_EQ(count_connection(running.app->events(), true), 0u);
}

TEST(DaemonClient, AnnouncesFalseFirstThenTrueAndOneStatusSyncWhenTheDaemonAppears) {
    auto daemon = start_daemon();
    // Take the daemon away for a moment, so the client starts without it.
    auto away = std::async(std::launch::async, [&] { return daemon.must("restart 1200"); });
    while (std::filesystem::exists(daemon.socket_path())) {
        std::this_thread::sleep_for(5ms);
    }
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
    ASSERT_TRUE(running.wait_synced(5s));
    const auto from = Clock::now();
    const auto before = std::stoul(daemon.must("requests"));
    std::this_thread::sleep_for(6100ms);
    const auto probes = std::stoul(daemon.must("requests")) - before;
    // Counted over the window actually slept: one probe per whole 2 s in it,
    // give or take the one at either edge.
    const auto steps = static_cast<unsigned long>((Clock::now() - from) / 2s);
    EXPECT_GE(probes + 1, steps);
    EXPECT_LE(probes, steps + 1);
}

TEST(DaemonClient, AConnectionBusierThanTheHeartbeatIsNeverProbed) {
    auto daemon = start_daemon();
    RunningClient running(daemon.directory());
    ASSERT_TRUE(running.wait_connected(1, 5s));
    ASSERT_TRUE(running.wait_synced(5s));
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
    // A command makes the link busy: no probe goes out in the 2 s after it,
    // so the stalled daemon's first request is the probe that follows.
    const auto asked = Clock::now();
    ASSERT_TRUE(running.send(get_version()).get());
    daemon.must("mode stall");
    const auto before = std::stoul(daemon.must("requests"));
    ASSERT_TRUE(wait_for_requests(daemon, before, 10s));
    // The probe was sent before this instant.
    const auto probed = Clock::now();
    EXPECT_EQ(daemon.must("last"), "GetStatus");
    ASSERT_TRUE(running.app->wait_until(
        [](const auto& events) { return count_connection(events, false) >= 2; }, 15s));
    const auto torn_down = running.app->events().back().at;
    EXPECT_TRUE(is_connection(running.app->events().back(), false));
    // 2 s idle after the command before the probe, then 5 s for its answer.
    EXPECT_GE(torn_down - asked, 7s);
    EXPECT_LE(torn_down - probed, 5s + 3s);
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
            EXPECT_LE(gap.count(), pauses[i] + 500) << "pause " << i;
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
    EXPECT_LE(gap.count(), 2500);
}

TEST(DaemonClient, ThirtyTwoWaitInTheQueueAndAFurtherCallerWaitsForRoom) {
    // Every connection to this daemon stalls on its first status, so the queue
    // is never served and nothing is ever in service: what a caller meets is
    // the queue alone, however slow the machine.
    auto daemon = start_daemon({"--mode", "stall"});
    RunningClient running(daemon.directory());
    ASSERT_TRUE(running.wait_connected(1, 5s));

    // 33 callers at once, while the connection is up: 32 fill the queue and
    // one waits for room. Which of them waits is up to the runtime.
    const auto asked = Clock::now();
    std::vector<std::future<zuvo::shell::DaemonReply>> callers;
    for (int i = 0; i < 33; ++i) {
        callers.push_back(running.send(get_version()));
    }

    // The 32 queued time out 10 s after queuing; the waiting caller stays
    // unqueued, its 10 s not started.
    const auto ready = [&] {
        return std::count_if(callers.begin(), callers.end(), [](auto& reply) {
            return reply.wait_for(0s) == std::future_status::ready;
        });
    };
    const auto deadline = asked + 25s;
    while (ready() < 32 && Clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(ready(), 32);
    EXPECT_GE(Clock::now() - asked, 10s);
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(ready(), 32) << "the waiting caller must not be answered while no room was made";
    std::size_t waiting = callers.size();
    for (std::size_t i = 0; i < callers.size(); ++i) {
        if (callers[i].wait_for(0s) != std::future_status::ready) {
            waiting = i;
            continue;
        }
        const auto reply = callers[i].get();
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), "Command timed out");
    }

    // Once the daemon answers again, the queue is served in order, the
    // abandoned commands included, and the waiting caller gets its reply more
    // than 10 s after it asked.
    const auto before = std::stoul(daemon.must("requests"));
    daemon.must("mode normal");
    ASSERT_LT(waiting, callers.size());
    auto& extra = callers[waiting];
    ASSERT_EQ(extra.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(extra.get().has_value());
    EXPECT_GE(Clock::now() - asked, 10s);
    // One first status, then the 33 commands, each once.
    const auto served = daemon.request_log(before);
    const auto versions = std::count_if(served.begin(), served.end(),
                                        [](const auto& r) { return r.kind == "GetVersion"; });
    EXPECT_EQ(versions, 33);
}

// A caller whose command is not answered hears "Command timed out" 10 s after
// it was queued, whatever the connection task is doing meanwhile: here waiting
// for a probe, or for the first status after a reconnect, that the daemon never
// answers. Both follow idle ticks of a served connection.
class DaemonClientStalled : public ::testing::TestWithParam<std::string> {};

TEST_P(DaemonClientStalled, ACommandTimesOutTenSecondsAfterItWasSent) {
    auto daemon = start_daemon();
    RunningClient running(daemon.directory());
    ASSERT_TRUE(running.wait_synced(5s));
    daemon.must("mode stall");
    const auto before = std::stoul(daemon.must("requests"));
    if (GetParam() == "probe") {
        // The next idle tick's probe, which the daemon now leaves unanswered.
        ASSERT_TRUE(wait_for_requests(daemon, before, 5s));
    } else {
        // The link goes with the restart; the client finds out at its next
        // probe and connects again, and the new link's first status stalls.
        daemon.must("restart 0");
        ASSERT_TRUE(running.wait_connected(2, 10s));
    }
    const auto sent = Clock::now();
    auto reply = running.send(get_version());
    ASSERT_EQ(reply.wait_for(20s), std::future_status::ready) << "no answer 20 s after sending";
    const auto waited = Clock::now() - sent;
    const auto r = reply.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Command timed out");
    EXPECT_GE(waited, 10s);
    EXPECT_LT(waited, 15s);
    // The daemon received no command: only probes and first statuses.
    for (const auto& request : daemon.request_log(before)) {
        EXPECT_EQ(request.kind, "GetStatus");
    }
}

INSTANTIATE_TEST_SUITE_P(During, DaemonClientStalled, ::testing::Values("probe", "first_status"),
                         [](const auto& info) { return info.param; });

// ---- Who may be the daemon ----

bool refused_twice(const std::vector<TimedEvent>& events) {
    // The announcement, then one event per refused attempt.
    return count_connection(events, false) >= 3;
}

TEST(DaemonClient, KeepsRefusingAListenerOfAnotherUserAndConnectsOnceTheDaemonListens) {
    using zuvo::test_peers::ForeignListener;
    if (auto why = zuvo::test_peers::cannot_act_as(zuvo::test_peers::nobody)) {
        GTEST_SKIP() << *why;
    }
    const auto folder = empty_folder();
    // Made before the client's tasks run: it switches the whole process's uid for a moment.
    auto started = ForeignListener::start(
        folder / "zuvo-daemon_daemon_sock",
        {.bind_as = ::geteuid(), .owner = ::geteuid(), .listen_as = zuvo::test_peers::nobody});
    ASSERT_TRUE(started.has_value()) << started.error();
    std::optional<ForeignListener> planted(std::move(*started));
    RunningClient running(folder);
    ASSERT_TRUE(running.app->wait_until(refused_twice, 10s));
    const auto received = planted->drain();
    EXPECT_GE(received.connections, 2u);
    EXPECT_EQ(received.bytes, 0u) << "the client sent something to another user's listener";
    EXPECT_EQ(count_connection(running.app->events(), true), 0u);

    planted.reset(); // closes it and removes its socket
    auto daemon = start_daemon({"--dir", folder.native()});
    ASSERT_TRUE(running.wait_connected(1, 10s));
    ASSERT_TRUE(running.wait_synced(5s));
    EXPECT_TRUE(running.send(get_version()).get().has_value());
    std::filesystem::remove_all(folder);
}

TEST(DaemonClient, KeepsRefusingAFolderOthersMayWriteAndConnectsOnceItIsPrivate) {
    auto daemon = start_daemon();
    ASSERT_EQ(::chmod(daemon.directory().c_str(), 01777), 0);
    RunningClient running(daemon.directory());
    ASSERT_TRUE(running.app->wait_until(refused_twice, 10s));
    EXPECT_EQ(std::stoul(daemon.must("requests")), 0u);
    EXPECT_EQ(count_connection(running.app->events(), true), 0u);

    ASSERT_EQ(::chmod(daemon.directory().c_str(), 0700), 0);
    ASSERT_TRUE(running.wait_connected(1, 10s));
    ASSERT_TRUE(running.wait_synced(5s));
}

} // namespace

// Command round trips through the headless runner's dispatcher path against
// the fake daemon: invoke_handler, the task on the shell's runtime, the daemon
// client's queue and connection task, the transport and the answer written
// as JSON, measured per call. Beside them, the same request as a bare
// transport_request on a connection of its own, and an inline command, which
// never leaves the dispatcher: the differences are what the command path adds
// on each side of the transport.

#include "appshell/core/app_handle.hpp"
#include "shell/src/vpn_client/vpn_client.hpp"
#include "tools/fake-daemon/fake_daemon_process.hpp"
#include "tools/invoke/headless_app.hpp"
#include "tools/invoke/invoke_command.hpp"
#include "zuvo-transport/src/client/transport_client.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

struct Figures {
    double mean = 0;
    double median = 0;
    double p99 = 0;
};

Figures figures_of(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    double sum = 0;
    for (double s : samples) {
        sum += s;
    }
    return {sum / static_cast<double>(samples.size()), samples[samples.size() / 2],
            samples[samples.size() * 99 / 100]};
}

void fail(const std::string& what) {
    std::fprintf(stderr, "commands_bench: %s\n", what.c_str());
    std::exit(1);
}

// Microseconds per call of one command, answered as `expected_prefix` says.
Figures time_command(const appshell::AppHandle& app, const char* command, const char* args,
                     std::string_view expected_prefix, int rounds) {
    for (int i = 0; i < rounds / 10; ++i) { // warm up
        (void)zuvo::invoke::invoke_command(command, args, app);
    }
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto started = Clock::now();
        const auto answer = zuvo::invoke::invoke_command(command, args, app);
        samples.push_back(Micros(Clock::now() - started).count());
        if (!answer.starts_with(expected_prefix)) {
            fail(std::string(command) + " answered " + answer);
        }
    }
    return figures_of(std::move(samples));
}

// Microseconds per bare transport_request of GetStatus on a connection of its own.
Figures time_transport(const zuvo::fake_daemon::FakeDaemonProcess& daemon, int rounds) {
    using namespace zuvo::transport;
    asio::io_context io;
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(rounds));
    auto body = [](const zuvo::fake_daemon::FakeDaemonProcess& daemon, int rounds,
                   std::vector<double>& samples) -> asio::awaitable<void> {
        std::string name(daemon.pipe_name);
        PipeDirectory directory(daemon.directory());
        auto client = co_await transport_connect(std::move(name), std::move(directory));
        if (!client) {
            fail("connect: " + client.error().display());
        }
        for (int i = 0; i < rounds / 10 + rounds; ++i) {
            Message request{Message::Request{{DaemonCommand::GetStatus{}}}};
            const auto started = Clock::now();
            auto answer = co_await transport_request(*client, std::move(request));
            if (!answer) {
                fail("request: " + answer.error().display());
            }
            if (i >= rounds / 10) {
                samples.push_back(Micros(Clock::now() - started).count());
            }
        }
    };
    asio::co_spawn(io, body(daemon, rounds, samples), asio::detached);
    io.run();
    return figures_of(std::move(samples));
}

// Commands per second with `callers` threads invoking at once, each waiting
// for its answer before the next: the queue and the one connection task
// serve them one at a time.
double throughput(const appshell::AppHandle& app, int callers, int per_caller) {
    const auto started = Clock::now();
    std::vector<std::future<void>> running;
    for (int c = 0; c < callers; ++c) {
        running.push_back(std::async(std::launch::async, [&app, per_caller] {
            for (int i = 0; i < per_caller; ++i) {
                const auto answer = zuvo::invoke::invoke_command("vpn_get_status", "{}", app);
                if (!answer.starts_with(R"({"ok":)")) {
                    fail("vpn_get_status answered " + answer);
                }
            }
        }));
    }
    for (auto& r : running) {
        r.get();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return callers * per_caller / seconds;
}

void print(const char* name, const Figures& f, double baseline) {
    std::printf("%-34s %9.2f %9.2f %9.2f %8.2f\n", name, f.mean, f.median, f.p99,
                baseline > 0 ? f.mean / baseline : 1.0);
}

} // namespace

int main() {
    std::optional<zuvo::fake_daemon::FakeDaemonProcess> daemon;
    if (auto started = zuvo::fake_daemon::FakeDaemonProcess::start()) {
        daemon.emplace(std::move(*started));
    } else {
        fail(started.error());
    }
    // The events go where the runner would print them, minus the terminal.
    std::unique_ptr<std::FILE, decltype(&std::fclose)> sink(std::fopen("/dev/null", "w"),
                                                            &std::fclose);
    auto backend = std::make_shared<zuvo::invoke::HeadlessApp>(
        sink.get(), std::filesystem::temp_directory_path());
    const appshell::AppHandle app(backend);
    zuvo::shell::start_vpn_client(app, zuvo::transport::PipeDirectory(daemon->directory()));
    if (!backend->wait_for_events("vpn-daemon-connection", 2, std::chrono::seconds(10))) {
        fail("the client did not connect");
    }

    constexpr int rounds = 20'000;
    const auto transport = time_transport(*daemon, rounds);
    std::printf("%-34s %9s %9s %9s %8s\n", "round trip", "mean us", "p50 us", "p99 us", "x bare");
    print("transport_request GetStatus (bare)", transport, transport.mean);
    print("vpn_get_status, disconnected",
          time_command(app, "vpn_get_status", "{}", R"({"ok":{"state":"Disconnected")", rounds),
          transport.mean);

    const char* config =
        R"({"config":{"private_key":"k","public_key":"p","preshared_key":"s",)"
        R"("endpoint":"[2001:db8::1]:51820","addresses":["10.0.0.2/32"],)"
        R"("allowed_ips":["0.0.0.0/0","::/0"],"dns":["1.1.1.1"],"mtu":1420,"keepalive":25}})";
    if (zuvo::invoke::invoke_command("vpn_set_config", config, app) != R"({"ok":"Config set"})" ||
        zuvo::invoke::invoke_command("vpn_connect", "{}", app) != R"({"ok":"Connected"})") {
        fail("the fake tunnel did not come up");
    }
    print("vpn_get_status, connected",
          time_command(app, "vpn_get_status", "{}", R"({"ok":{"state":"Connected")", rounds),
          transport.mean);
    print("vpn_is_daemon_connected (no pipe)",
          time_command(app, "vpn_is_daemon_connected", "{}", R"({"ok":true})", rounds),
          transport.mean);
    print("vpn_get_app_version (inline)",
          time_command(app, "vpn_get_app_version", "{}", R"({"ok":"0.9.0"})", rounds),
          transport.mean);

    std::printf("\n%-34s %12s\n", "vpn_get_status, connected", "commands/s");
    for (int callers : {1, 4, 32}) {
        const auto label = std::to_string(callers) + " caller(s) at once";
        std::printf("%-34s %12.0f\n", label.c_str(), throughput(app, callers, 4000 / callers));
    }
    // The runtime's tasks (the connection task among them) never end; leave
    // without tearing them down under their feet, as the runner does, but end
    // the fake daemon first: quick_exit runs no destructors.
    daemon.reset();
    std::fflush(stdout);
    std::quick_exit(0);
}

// Command round trips through the program's dispatcher path against the fake
// daemon: invoke_handler, the task on the shell's runtime, the daemon client's
// queue and connection task, the transport, the answer written as JSON and
// handed back to the caller's thread, as the headless runner does it. The
// baseline is the same request as a bare transport_request on a connection of
// its own to the same daemon; the two alternate in blocks within the run. Each
// figure is the median of the block figures, with their range beside it.

#include "appshell/core/app_handle.hpp"
#include "bench/support/daemon_link.hpp"
#include "bench/support/figures.hpp"
#include "shell/src/vpn_client/vpn_client.hpp"
#include "tools/fake-daemon/fake_daemon_process.hpp"
#include "tools/invoke/headless_app.hpp"
#include "tools/invoke/invoke_command.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using zuvo::bench::Clock;
using zuvo::bench::fail;
using zuvo::bench::Micros;
using zuvo::bench::Spread;
using zuvo::transport::DaemonCommand;

constexpr int pairs = 7;
constexpr auto rate_block = std::chrono::seconds(2);

// The goals the figures are held against: the command's round trip at most
// this many times the bare one, and this many calls per second sustained from
// `goal_callers` callers, none lost.
constexpr double goal_ratio = 2.0;
constexpr double goal_rate = 10'000;
constexpr int goal_callers = 8;

rusage usage() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage;
}

// Context switches of this process so far, every thread's.
long context_switches() {
    const auto u = usage();
    return u.ru_nvcsw + u.ru_nivcsw;
}

// CPU time of this process so far, every thread's, in microseconds.
double cpu_micros() {
    const auto u = usage();
    const auto micros = [](const timeval& t) {
        return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec);
    };
    return micros(u.ru_utime) + micros(u.ru_stime);
}

// Microseconds per call of one command, each answered as `expected_prefix` says.
std::vector<double> time_command(const appshell::AppHandle& app, const char* command,
                                 const char* args, std::string_view expected_prefix, int rounds) {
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
    return samples;
}

struct Rate {
    double per_second;
    std::uint64_t answered;
    std::uint64_t lost;  // asked but not answered with a status
    double cpu_per_call; // microseconds of this process's CPU
};

// `callers` threads invoking vpn_get_status for one block, each waiting for its
// answer before asking again: the queue and the one connection task serve them
// one at a time.
Rate command_rate(const appshell::AppHandle& app, int callers) {
    std::atomic<std::uint64_t> asked{0}, answered{0};
    const auto cpu_before = cpu_micros();
    const auto started = Clock::now();
    const auto until = started + rate_block;
    std::vector<std::jthread> threads;
    for (int c = 0; c < callers; ++c) {
        threads.emplace_back([&] {
            while (Clock::now() < until) {
                ++asked;
                const auto answer = zuvo::invoke::invoke_command("vpn_get_status", "{}", app);
                if (answer.starts_with(R"({"ok":{"state":"Connected")")) {
                    ++answered;
                }
            }
        });
    }
    threads.clear();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return {static_cast<double>(answered) / seconds, answered, asked - answered,
            (cpu_micros() - cpu_before) / static_cast<double>(asked)};
}

// Round trips per second of the bare transport, one request at a time.
Rate bare_rate(zuvo::bench::DaemonLink& link) {
    const auto cpu_before = cpu_micros();
    const auto started = Clock::now();
    const auto samples =
        link.block({DaemonCommand::GetStatus{}}, 1 << 30, nullptr, started + rate_block);
    const auto count = static_cast<double>(samples.size());
    return {count / std::chrono::duration<double>(Clock::now() - started).count(), samples.size(),
            0, (cpu_micros() - cpu_before) / count};
}

std::uint64_t requests_received(const zuvo::fake_daemon::FakeDaemonProcess& daemon) {
    return std::stoull(daemon.must("requests"));
}

// The status round trip, the command beside the bare request, alternating.
void latency(const appshell::AppHandle& app, zuvo::bench::DaemonLink& link) {
    constexpr int rounds = 2000;
    const DaemonCommand status{DaemonCommand::GetStatus{}};
    (void)link.block(status, rounds);
    (void)time_command(app, "vpn_get_status", "{}", "", rounds);
    Spread bare, command, ratio, command_p99, bare_switches, command_switches;
    for (int p = 0; p < pairs; ++p) {
        const auto at_start = context_switches();
        const double b = zuvo::bench::median(link.block(status, rounds));
        const auto at_half = context_switches();
        const auto samples =
            time_command(app, "vpn_get_status", "{}", R"({"ok":{"state":"Connected")", rounds);
        bare_switches.add(static_cast<double>(at_half - at_start) / rounds);
        command_switches.add(static_cast<double>(context_switches() - at_half) / rounds);
        const double c = zuvo::bench::median(samples);
        bare.add(b);
        command.add(c);
        ratio.add(c / b);
        command_p99.add(zuvo::bench::quantile(samples, 0.99));
    }
    std::printf("Status round trip in us, median of %d alternating blocks of %d [range]\n", pairs,
                rounds);
    std::printf("  %-38s %s\n", "transport_request GetStatus (bare)", bare.text().c_str());
    std::printf("  %-38s %s\n", "vpn_get_status through the dispatcher", command.text().c_str());
    std::printf("  %-38s %s\n", "  its 99th percentile", command_p99.text().c_str());
    std::printf("  %-38s %s (goal at most %.2f)\n", "ratio command / bare", ratio.text().c_str(),
                goal_ratio);
    std::printf("  %-38s %s, bare %s\n", "context switches per call (this process)",
                command_switches.text(1).c_str(), bare_switches.text(1).c_str());

    // What the dispatcher path costs without the daemon, for comparison.
    Spread inline_command, flag_command;
    for (int p = 0; p < pairs; ++p) {
        inline_command.add(zuvo::bench::median(
            time_command(app, "vpn_get_app_version", "{}", R"({"ok":"0.9.0"})", rounds)));
        flag_command.add(zuvo::bench::median(
            time_command(app, "vpn_is_daemon_connected", "{}", R"({"ok":true})", rounds)));
    }
    std::printf("  %-38s %s\n", "vpn_get_app_version (inline)", inline_command.text().c_str());
    std::printf("  %-38s %s\n", "vpn_is_daemon_connected (task, no pipe)",
                flag_command.text().c_str());
}

// Sustained calls per second, alternating with the bare transport's rate.
void rates(const appshell::AppHandle& app, zuvo::bench::DaemonLink& link,
           const zuvo::fake_daemon::FakeDaemonProcess& daemon) {
    std::printf("\nvpn_get_status calls per second, %lld s blocks, median of %d [range]\n",
                static_cast<long long>(rate_block.count()), pairs);
    for (const int callers : {1, 8, 32}) {
        Spread bare, command, ratio, bare_cpu, command_cpu;
        std::uint64_t lost = 0, answered = 0, received = 0;
        for (int p = 0; p < pairs; ++p) {
            const auto b = bare_rate(link);
            const auto before = requests_received(daemon);
            const auto r = command_rate(app, callers);
            received += requests_received(daemon) - before;
            bare.add(b.per_second);
            command.add(r.per_second);
            ratio.add(r.per_second / b.per_second);
            bare_cpu.add(b.cpu_per_call);
            command_cpu.add(r.cpu_per_call);
            lost += r.lost;
            answered += r.answered;
        }
        std::printf("  %2d caller(s): %s/s, bare transport %s/s, ratio %s\n", callers,
                    command.text(0).c_str(), bare.text(0).c_str(), ratio.text().c_str());
        std::printf("      CPU per call in this process %s us, bare %s us\n",
                    command_cpu.text(1).c_str(), bare_cpu.text(1).c_str());
        std::printf("      answered %llu, lost %llu, requests the daemon received %llu\n",
                    static_cast<unsigned long long>(answered),
                    static_cast<unsigned long long>(lost),
                    static_cast<unsigned long long>(received));
        if (callers == goal_callers) {
            std::printf("      against the goal of %.0f/s: ratio %.2f [%.2f-%.2f]\n", goal_rate,
                        command.median() / goal_rate, command.low() / goal_rate,
                        command.high() / goal_rate);
        }
    }
}

// The 10,000-entry log answer: the command (JSON of every entry included)
// beside the bare request.
void large_log(const appshell::AppHandle& app, zuvo::bench::DaemonLink& link) {
    constexpr int rounds = 40;
    const DaemonCommand logs{DaemonCommand::GetLogs{10'000}};
    (void)link.block(logs, rounds / 4);
    (void)time_command(app, "vpn_get_daemon_logs", R"({"count":10000})", "", rounds / 4);
    Spread bare, command, ratio;
    for (int p = 0; p < pairs; ++p) {
        const double b = zuvo::bench::median(link.block(logs, rounds));
        const double c = zuvo::bench::median(time_command(
            app, "vpn_get_daemon_logs", R"({"count":10000})", R"({"ok":[{"timestamp":)", rounds));
        bare.add(b);
        command.add(c);
        ratio.add(c / b);
    }
    std::printf("\n10000 log entries in us, median of %d alternating blocks of %d [range]\n", pairs,
                rounds);
    std::printf("  %-38s %s\n", "transport_request GetLogs (bare)", bare.text().c_str());
    std::printf("  %-38s %s\n", "vpn_get_daemon_logs through the dispatcher",
                command.text().c_str());
    std::printf("  %-38s %s\n", "ratio command / bare", ratio.text().c_str());
}

} // namespace

// Arguments name the parts to run (latency, rates, log); none runs them all.
// "calls" runs only vpn_get_status calls one after the other, for profilers.
int main(int argc, char** argv) {
    const std::vector<std::string_view> parts(argv + 1, argv + argc);
    const auto wanted = [&](std::string_view part) {
        return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
    };
    std::optional<zuvo::fake_daemon::FakeDaemonProcess> daemon;
    if (auto started = zuvo::fake_daemon::FakeDaemonProcess::start({"--log-entries", "10000"})) {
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
    if (!backend->wait_for_events("vpn-daemon-connection", 2, std::chrono::seconds(10)) ||
        !backend->wait_for_events("vpn-status-sync", 1, std::chrono::seconds(10))) {
        fail("the client did not connect");
    }
    const char* config =
        R"({"config":{"private_key":"k","public_key":"p","preshared_key":"s",)"
        R"("endpoint":"[2001:db8::1]:51820","addresses":["10.0.0.2/32"],)"
        R"("allowed_ips":["0.0.0.0/0","::/0"],"dns":["1.1.1.1"],"mtu":1420,"keepalive":25}})";
    if (zuvo::invoke::invoke_command("vpn_set_config", config, app) != R"({"ok":"Config set"})" ||
        zuvo::invoke::invoke_command("vpn_connect", "{}", app) != R"({"ok":"Connected"})") {
        fail("the fake tunnel did not come up");
    }

    zuvo::bench::DaemonLink link(*daemon);
    if (std::find(parts.begin(), parts.end(), "calls") != parts.end()) {
        const auto samples = time_command(app, "vpn_get_status", "{}", "", 20'000);
        std::printf("vpn_get_status: median %.2f us\n", zuvo::bench::median(samples));
    }
    if (wanted("latency")) {
        latency(app, link);
    }
    if (wanted("rates")) {
        rates(app, link, *daemon);
    }
    if (wanted("log")) {
        large_log(app, link);
    }

    // The runtime's tasks (the connection task among them) never end; leave
    // without tearing them down under their feet, as the runner does, but end
    // the fake daemon first: quick_exit runs no destructors.
    daemon.reset();
    std::fflush(stdout);
    std::quick_exit(0);
}

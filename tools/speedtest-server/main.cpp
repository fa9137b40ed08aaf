// speedtest-server: serves the speed-test paths of speedtest_server.hpp on loopback
// until it receives SIGINT or SIGTERM.
//
//   speedtest-server [--address 127.0.0.1|::1]
//
// Prints "http://ADDRESS:PORT" (the base of every path) on its first line of output.

#include "tools/speedtest-server/speedtest_server.hpp"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string_view>

namespace {

int usage() {
    std::fputs("usage: speedtest-server [--address 127.0.0.1|::1]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    zuvo::speedtest_server::SpeedtestServer::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--address" && i + 1 < argc) {
            options.address = argv[++i];
        } else {
            return usage();
        }
    }

    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Blocked before the server's thread starts, so that only sigwait below takes them.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        zuvo::speedtest_server::SpeedtestServer server(options);
        std::printf("%s\n", server.url("").c_str());
        std::fflush(stdout);
        int received = 0;
        sigwait(&stop_signals, &received);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "speedtest-server: %s\n", error.what());
        return 1;
    }
    return 0;
}

// speedtest-server: serves the speed-test paths of speedtest_server.hpp on loopback
// until it receives SIGINT or SIGTERM.
//
//   speedtest-server [--address 127.0.0.1|::1] [--port N] [--provider-body-limit BYTES]
//                    [--provider-rate BYTES_PER_SECOND]
//
// --port picks the port (default: a free one); --provider-body-limit caps the bodies of
// the providers' download paths (default: the sizes they name) and --provider-rate paces
// them (default: as fast as the client reads). Prints
// "http://ADDRESS:PORT" (the base of every path) on its first line of output.

#include "tools/speedtest-server/speedtest_server.hpp"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

namespace {

int usage() {
    std::fputs("usage: speedtest-server [--address 127.0.0.1|::1] [--port N] "
               "[--provider-body-limit BYTES] [--provider-rate BYTES_PER_SECOND]\n",
               stderr);
    return 2;
}

template <typename Number> std::optional<Number> number(std::string_view text) {
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

int main(int argc, char** argv) {
    zuvo::speedtest_server::SpeedtestServer::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (i + 1 >= argc) {
            return usage();
        }
        const std::string_view value = argv[++i];
        if (argument == "--address") {
            options.address = value;
        } else if (argument == "--port") {
            const auto port = number<std::uint16_t>(value);
            if (!port) {
                return usage();
            }
            options.port = *port;
        } else if (argument == "--provider-body-limit") {
            options.provider_body_limit = number<std::uint64_t>(value);
            if (!options.provider_body_limit) {
                return usage();
            }
        } else if (argument == "--provider-rate") {
            options.provider_rate = number<std::uint64_t>(value);
            if (!options.provider_rate) {
                return usage();
            }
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

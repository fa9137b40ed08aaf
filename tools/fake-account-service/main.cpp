// The fake account service as a program: the maker's website address on loopback for
// the page's tests and the demo run. Prints its base address, runs until stopped.
#include "tools/fake-account-service/fake_account_service.hpp"
#include "tools/fake-account-service/ping_listener.hpp"
#include "tools/fake-account-service/sample_servers.hpp"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string_view>

namespace {

// Printed as-is by --help.
constexpr const char* usage = R"(usage: fake-account-service [options]

Stands for the maker's website address on 127.0.0.1 and prints that address
(http://127.0.0.1:PORT) on the first line of its output; runs until SIGTERM or SIGINT.

Options:
  --port N                   listen on port N (default: a free port)
  --ping-port N              also accept and close TCP connections on port N of every
                             server address of the server tree (127.0.1.x)
  --connect-code-lifetime S  seconds until a new connect code expires (default 600)
  --help                     this text

The website:
  POST /api/infos, /api/devices/register, /api/auth/login, /api/auth/logout,
       /api/forgot-password, /api/reset-password, /api/change-password,
       /api/auth/register, /api/connect-code/create, /api/connect-code/status,
       /api/connect-code/connect
                     the account service, with the page's request and answer forms;
                     a body it cannot accept gets 400 {"error": TEXT}, a token it does
                     not know 401 {"error": "Unauthenticated"}. Every registration is a
                     new guest with a 12-digit login code; the server tree has four
                     countries, six cities and 13 servers (six free) on 127.0.1.1-13.
  GET  /updates/...  the extended update information: {"mandatory": false}
  GET  /products     a plain page
  GET  /geoip        the address lookup: {"ip", "country", "city", "isp"}

Control (JSON bodies; answers {"ok": true, ...} or a 4xx with {"error": TEXT}):
  GET  /control/requests        {"requests": [{"method", "path", "token": bool,
                                "reason" (when the body had one)}]}, oldest first
  POST /control/requests/clear  forget the request log
  POST /control/fault           {"kind", "times" (1), "path" (every endpoint below /api,
                                or only this one, such as "/infos"), ...}; faults apply
                                in the order scripted. Kinds:
                                  status        "status" (500) with {"error": "error"},
                                                plain text when "json" is false
                                  non-json      "status" (200) with an HTML page
                                  empty         "status" (200) with an empty body
                                  stall         no answer for "ms" (forever when absent),
                                                then the connection drops
                                  invalid-email the user record's e-mail is no address
                                  unknown-keys  the user record has keys the page lacks
                                  deep-tree     a server tree "depth" (200) levels deep
                                  oversized     200 with a JSON body of "bytes" (17 MiB)
  POST /control/faults/clear    drop every scripted fault
  POST /control/account         {"email", "password", "premium": bool} adds an account;
                                answers {"login": CODE}
  POST /control/premium         {"who": EMAIL or CODE, "premium": bool}
  GET  /control/accounts        {"accounts": [{"login", "email", "premium", "tokens",
                                "devices"}]}
  POST /control/reset-token     {"email"} answers {"token"}: the unused reset token
                                that /api/forgot-password issued for it
  GET  /control/connect-codes   {"codes": [{"code", "status", "expires_at", "linked"}]}
  POST /control/connect-code    {"code", "status": "paid" | "expired" | "invalid" |
                                "pending"}; paid makes the account the code is attached
                                to (else its maker) premium and answers "connected" with
                                a token of that account from then on
  POST /control/update-info     {"mandatory": bool, "status": N (200; 204 answers
                                nothing, others {"error"}), "nonJson": bool}
  POST /control/geoip           {"location": {...}, "status": N (200)}
  POST /control/reset           everything as at start
)";

// The option's value as a whole number up to `most`, or -1.
std::int64_t number(int argc, char** argv, int at, std::int64_t most) {
    // An option in last place has no value, which reads as -1, like any bad value.
    if (at >= argc) {
        return -1;
    }
    const std::string_view text = argv[at];
    std::int64_t value = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // `from_chars` rejects a leading '+', whitespace and trailing characters. A negative number
    // parses, but `main` refuses every negative value, and "-1" is indistinguishable from a
    // failure anyway.
    if (error != std::errc{} || end != text.data() + text.size() || value > most) {
        return -1;
    }
    return value;
}

} // namespace

// Reads options in pairs, blocks SIGINT and SIGTERM, starts the service and the optional ping
// listener, prints the base address and waits for a signal.
int main(int argc, char** argv) {
    using zuvo::fake_account::FakeAccountService;
    FakeAccountService::Options options;
    std::optional<std::uint16_t> ping_port;
    // Every option but --help takes a value.
    for (int i = 1; i < argc; i += 2) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        // Ports are capped at 65535 and the code lifetime at 86400 seconds.
        const auto value =
            number(argc, argv, i + 1, arg == "--connect-code-lifetime" ? 86400 : 65535);
        // Port 0 is accepted and asks for a free port; the ping port must be at least 1.
        if (arg == "--port" && value >= 0) {
            options.port = static_cast<std::uint16_t>(value);
        } else if (arg == "--ping-port" && value > 0) {
            ping_port = static_cast<std::uint16_t>(value);
        } else if (arg == "--connect-code-lifetime" && value >= 0) {
            options.connect_code_lifetime = std::chrono::seconds(value);
        } else {
            // An unknown option, a missing value or an out-of-range value all end the program with
            // exit code 2.
            std::cerr << "fake-account-service: unknown option or bad value: " << arg << "\n"
                      << "Try --help.\n";
            return 2;
        }
    }

    // Blocked before the server's threads start, so that only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Threads started later inherit this mask, so the two signals stay pending until `sigwait`
    // takes them instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    try {
        // An exception thrown while building either server reaches the catch below and exits with
        // 1.
        FakeAccountService service(options);
        std::unique_ptr<zuvo::fake_account::PingListener> pings;
        if (ping_port) {
            pings = std::make_unique<zuvo::fake_account::PingListener>(
                zuvo::fake_account::sample_server_addresses(), *ping_port);
        }
        // `endl` flushes, so a parent process reading the first line sees the address at once.
        std::cout << service.base_url() << std::endl;
        int received = 0;
        // Blocks until SIGINT or SIGTERM. Leaving the scope then destroys `pings` before
        // `service`, the reverse of their declaration.
        sigwait(&stop, &received);
    } catch (const std::exception& error) {
        std::cerr << "fake-account-service: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

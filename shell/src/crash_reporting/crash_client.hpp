#pragma once

#include "common/http/client.hpp"
#include "shell/src/crash_reporting/dsn.hpp"
#include "shell/src/crash_reporting/proxy.hpp"

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zuvo::crash_reporting {

struct ClientSettings {
    // The service's address; empty: "SENTRY_DSN" is read once more, and a value that
    // does not parse leaves the client without an address.
    std::string dsn;
    std::string release;
    std::string environment;
};

// How long a fatal error waits for its event to reach the service before the
// process ends all the same.
inline constexpr std::chrono::milliseconds fatal_flush_timeout{2000};

// Names this client to the service (auth header and user agent).
inline constexpr const char* client_name = "zuvo-crash-reporting/0.9.0";

// A client of the crash-reporting service. Without an address it sends nothing.
// Its sending is its own: an event goes out on the calling thread's own small
// loop, so a fatal error is reported even when the program's runtime is stuck.
class CrashClient {
  public:
    // Never fails. Proxies come from the environment as `proxy_for` reads it.
    static std::unique_ptr<CrashClient>
    create(ClientSettings settings, const EnvironmentReader& read_environment,
           std::chrono::milliseconds flush_timeout = fatal_flush_timeout);

    bool has_address() const { return target_.has_value(); }

    // Sends the fatal error's event and waits for the service's answer, at most the
    // flush bound. An error says why nothing arrived; the caller exits either way.
    std::expected<void, std::string> capture_fatal(std::string_view message);

    // Where events go, when the client has an address.
    struct Target {
        Dsn dsn;
        http::Client http;
    };
    // What `create` found; tests use `create`.
    CrashClient(ClientSettings settings, std::optional<Target> target,
                std::chrono::milliseconds flush_timeout);

  private:
    ClientSettings settings_;
    std::optional<Target> target_;
    std::chrono::milliseconds flush_timeout_;
    // Kept for the life of the client, so that a send the bound gave up on never
    // outlives the loop it would complete on.
    boost::asio::io_context loop_;
};

} // namespace zuvo::crash_reporting

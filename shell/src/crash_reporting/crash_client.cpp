#include "shell/src/crash_reporting/crash_client.hpp"

#include "shell/src/crash_reporting/event.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

namespace zuvo::crash_reporting {
namespace {

namespace asio = boost::asio;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// The loop's own time after the bound, for the cancelled transfer to wind down.
constexpr std::chrono::milliseconds wind_down{500};

// The service's own header and field names.
std::string auth_header(const Dsn& dsn) {
    return fmt::format("Sentry sentry_version=7, sentry_key={}, sentry_client={}", dsn.public_key,
                       client_name);
}

asio::awaitable<std::expected<void, std::string>> post(http::Client client, http::Request request) {
    auto response = co_await client.send(std::move(request));
    if (!response) {
        co_return std::unexpected(response.error().display());
    }
    const unsigned status = response->status();
    response->drop();
    if (status < 200 || status > 299) {
        co_return std::unexpected(fmt::format("the service answered with status {}", status));
    }
    co_return std::expected<void, std::string>{};
}

asio::awaitable<std::expected<void, std::string>>
deliver(http::Client client, http::Request request, std::chrono::milliseconds bound) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer deadline(co_await asio::this_coro::executor, bound);
    auto outcome =
        co_await (post(std::move(client), std::move(request)) || deadline.async_wait(use_tuple));
    if (outcome.index() == 1) {
        co_return std::unexpected(std::string("no answer within the bound"));
    }
    co_return std::move(std::get<0>(outcome));
}

} // namespace

std::unique_ptr<CrashClient> CrashClient::create(ClientSettings settings,
                                                 const EnvironmentReader& read_environment,
                                                 std::chrono::milliseconds flush_timeout) {
    std::string address = settings.dsn;
    if (address.empty()) {
        if (const char* value = read_environment("SENTRY_DSN")) {
            address = value;
        }
    }
    std::optional<Target> target;
    if (auto dsn = parse_dsn(address)) {
        auto http = http::Client::create({.connect_timeout = flush_timeout,
                                          .timeout = flush_timeout,
                                          .user_agent = client_name,
                                          .proxy = proxy_for(dsn->scheme, read_environment)});
        if (http) {
            target.emplace(Target{std::move(*dsn), std::move(*http)});
        }
    }
    return std::make_unique<CrashClient>(std::move(settings), std::move(target), flush_timeout);
}

CrashClient::CrashClient(ClientSettings settings, std::optional<Target> target,
                         std::chrono::milliseconds flush_timeout)
    : settings_(std::move(settings)), target_(std::move(target)), flush_timeout_(flush_timeout) {}

std::expected<void, std::string> CrashClient::capture_fatal(std::string_view message) {
    if (!target_) {
        return std::unexpected(std::string("no address"));
    }
    auto event = make_fatal_event(message, settings_.release, settings_.environment);
    if (!event) {
        return std::unexpected(std::move(event.error()));
    }
    http::Request request{.method = "POST", .url = target_->dsn.envelope_url()};
    request.headers.push_back({"Content-Type", "application/x-sentry-envelope"});
    request.headers.push_back({"X-Sentry-Auth", auth_header(target_->dsn)});
    request.body = envelope(*event, std::chrono::system_clock::now());

    // Shared with the completion: a send still out when the loop stops may complete
    // during a later capture.
    auto outcome = std::make_shared<std::optional<std::expected<void, std::string>>>();
    loop_.restart();
    asio::co_spawn(loop_, deliver(target_->http, std::move(request), flush_timeout_),
                   [outcome](std::exception_ptr failure, std::expected<void, std::string> sent) {
                       *outcome = failure ? std::unexpected(std::string("the send failed"))
                                          : std::move(sent);
                   });
    loop_.run_for(flush_timeout_ + wind_down);
    if (!*outcome) {
        return std::unexpected(std::string("no answer within the bound"));
    }
    return std::move(**outcome);
}

} // namespace zuvo::crash_reporting

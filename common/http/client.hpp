// The asynchronous HTTP client every part of the program goes through.
//
// One client owns one network thread that drives all its transfers; awaiting coroutines resume
// on their own executors, so no runtime worker ever waits on the network. Connections are kept
// and reused between requests of one client. Proxies come from the environment (http_proxy,
// https_proxy, no_proxy) unless the options name one, TLS uses the system's trust store, and up to
// 10 redirects are followed (to http and https addresses only).
//
//     auto client = zuvo::http::Client::create({.connect_timeout = 10s, .timeout = 60s,
//                                               .user_agent = "ZUVO-Shell/0.9.0"});
//     zuvo::http::Request request{.method = "GET", .url = address};
//     auto response = co_await client->send(std::move(request));
//     if (!response) { ... fmt::format("Request failed: {}", response.error().display()) ... }
//     if (response->status() == 200) {
//         auto body = co_await response->read_all(16 * 1024 * 1024);
//     }
//
// Every awaitable operation takes a time-out of its own, which the network thread keeps (no timer
// of the caller's), and honours Asio cancellation (for instance a time-out raced with the `||`
// operator): the cancelled wait ends with kind `cancelled`; a cancelled `send` or `read_all`
// also ends its transfer, a cancelled `next_chunk` only its wait.
//
// Note for g++ 12: keep temporaries out of co_await expressions (build the Request in a variable
// and write `auto r = co_await client.send(std::move(request));` as a statement of its own).
#pragma once

#include "common/http/error.hpp"
#include "common/http/request.hpp"
#include "common/http/response.hpp"

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace zuvo::http {

struct ClientOptions {
    // Time allowed to set up a connection (name lookup, TCP and TLS); none: the system's.
    std::optional<std::chrono::milliseconds> connect_timeout{};
    // Time allowed to a whole request, body included; none: no limit.
    std::optional<std::chrono::milliseconds> timeout{};
    // Sent as User-Agent; empty: no such field.
    std::string user_agent{};
    // The proxy for every request ("http://host:port"), for callers whose proxy rules are
    // not the environment's; an empty text means none at all. None: the environment's.
    std::optional<std::string> proxy{};
};

// A cheap handle: copies share one network thread and connection pool, which end with the last
// copy and the last response.
class Client {
  public:
    static std::expected<Client, HttpError> create(ClientOptions options);

    // Sends the request and waits for the head of the final response (after redirects). Any
    // status is a response, 4xx and 5xx included. `timeout` bounds this wait, counted from
    // the call; when it runs out first the transfer ends and the send fails (kind timeout).
    boost::asio::awaitable<std::expected<Response, HttpError>>
    send(Request request, std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;

  private:
    Client(std::shared_ptr<detail::Engine> engine, ClientOptions options);

    std::shared_ptr<detail::Engine> engine_;
    std::shared_ptr<const ClientOptions> options_;
};

} // namespace zuvo::http

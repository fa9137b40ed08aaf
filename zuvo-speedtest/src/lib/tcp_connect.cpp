/*
 * Measures how long a TCP connection to host:port takes to establish. An IP literal is used
 * directly; any other text is resolved with getaddrinfo in a task spawned on the caller's blocking
 * executor, and only the first address found is tried. The connect runs on a non-blocking socket,
 * waiting for writability raced against a deadline timer, and the socket is closed once connected.
 * Each failure comes back as text whose prefix names the stage: DNS lookup, no address, connection
 * failed or timed out.
 */
#include "zuvo-speedtest/src/lib/tcp_connect.hpp"

#include "common/util/os_error.hpp"
#include "zuvo-speedtest/src/lib/socket_literal.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <netdb.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

namespace zuvo::speedtest {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using std::chrono::nanoseconds;
using std::chrono::steady_clock;
using namespace asio::experimental::awaitable_operators;

using Addresses = std::vector<tcp::endpoint>;
using Lookup = std::expected<Addresses, std::string>;

// EAI_SYSTEM means the cause is in errno, so the saved value is rendered instead of gai_strerror's
// generic text.
std::string resolver_error_text(int code, int saved_errno) {
    if (code == EAI_SYSTEM) {
        return os_error_text(saved_errno);
    }
    return gai_strerror(code);
}

// Runs on the blocking pool: getaddrinfo may take as long as the system's resolver.
// The text is split at its last colon, so "::1:22" asks for the host "::1".
Lookup resolve_by_name(const std::string& address_text) {
    // Example: "example.org:443" gives host "example.org" and port 443; a port text that does not
    // parse becomes port 0.
    const auto colon = address_text.rfind(':');
    const std::string host = address_text.substr(0, colon);
    const auto port = parse_port(std::string_view(address_text).substr(colon + 1)).value_or(0);
    // The resolver reads up to the first NUL; a name holding one names no host.
    if (host.find('\0') != std::string::npos) {
        return std::unexpected(resolver_error_text(EAI_NONAME, 0));
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // No service is passed, so the returned entries carry no port; the parsed port is written into
    // each endpoint below.
    const int code = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (code != 0) {
        return std::unexpected(resolver_error_text(code, errno));
    }
    // Owns the list from here on, so every later return frees it.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, ::freeaddrinfo);

    Addresses addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // Only IPv4 and IPv6 entries whose address fits a sockaddr_in6 are copied, which bounds
        // the memcpy into the endpoint. If every entry is filtered, the list comes back empty and
        // the caller reports that no address was found.
        if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) ||
            entry->ai_addrlen > sizeof(sockaddr_in6)) {
            continue;
        }
        tcp::endpoint endpoint;
        std::memcpy(endpoint.data(), entry->ai_addr, entry->ai_addrlen);
        endpoint.resize(entry->ai_addrlen);
        endpoint.port(port);
        addresses.push_back(endpoint);
    }
    return addresses;
}

// Wraps the blocking call as a coroutine so it can be co_spawned onto the blocking executor; the
// whole call runs there in one step.
asio::awaitable<Lookup> resolve_on_pool(std::string address_text) {
    co_return resolve_by_name(address_text);
}

// A spawned task that the runtime cancelled ends with "operation aborted".
bool was_cancelled(const std::exception_ptr& failure) {
    // Rethrowing is the only way to inspect the stored exception's type.
    try {
        std::rethrow_exception(failure);
    } catch (const boost::system::system_error& error) {
        return error.code() == asio::error::operation_aborted;
    } catch (...) {
        return false;
    }
}

asio::awaitable<Lookup> look_up(std::string address_text, asio::any_io_executor blocking) {
    if (auto literal = parse_socket_literal(address_text)) {
        co_return Addresses{*literal};
    }
    // as_tuple hands back the exception pointer instead of throwing it, so a failed task becomes
    // an error value here.
    auto [failure, found] = co_await asio::co_spawn(blocking, resolve_on_pool(address_text),
                                                    asio::as_tuple(asio::use_awaitable));
    // Any exception other than operation_aborted is reported as "task panicked".
    if (failure) {
        co_return std::unexpected(
            std::string(was_cancelled(failure) ? "task was cancelled" : "task panicked"));
    }
    co_return found;
}

// Whether the connection attempt has finished, looked at without waiting: none while
// it is in progress, otherwise the socket's pending error (0 when connected).
std::optional<int> finished_attempt(tcp::socket& socket) {
    // A zero time-out makes poll return at once; writability, or an error or hang-up condition,
    // counts as finished.
    pollfd entry{.fd = socket.native_handle(), .events = POLLOUT, .revents = 0};
    if (::poll(&entry, 1, 0) <= 0 || entry.revents == 0) {
        return std::nullopt;
    }
    int pending = 0;
    socklen_t size = sizeof(pending);
    // If getsockopt itself fails, its errno is reported as the attempt's error.
    if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_ERROR, &pending, &size) != 0) {
        return errno;
    }
    return pending;
}

std::unexpected<std::string> connection_failed(int code) {
    return std::unexpected(fmt::format("Connection failed: {}", os_error_text(code)));
}

std::unexpected<std::string> connection_failed(const boost::system::error_code& error) {
    return std::unexpected(fmt::format("Connection failed: {}", os_error_text(error)));
}

asio::awaitable<std::expected<nanoseconds, std::string>> time_connect(tcp::endpoint address,
                                                                      nanoseconds timeout) {
    auto executor = co_await asio::this_coro::executor;
    const auto start = steady_clock::now();
    asio::steady_timer deadline(executor);
    deadline.expires_after(timeout);

    tcp::socket socket(executor);
    boost::system::error_code error;
    if (socket.open(address.protocol(), error); error) {
        co_return connection_failed(error);
    }
    if (socket.non_blocking(true, error); error) {
        co_return connection_failed(error);
    }
    // Called on the native handle: an immediate success skips the wait loop, EINPROGRESS enters
    // it, and any other errno fails at once.
    if (::connect(socket.native_handle(), address.data(), address.size()) != 0) {
        if (errno != EINPROGRESS) {
            co_return connection_failed(errno);
        }
        for (;;) {
            // The || operator races the two waits and cancels the loser; woken.index() tells which
            // finished first.
            auto woken = co_await (
                socket.async_wait(tcp::socket::wait_write, asio::as_tuple(asio::use_awaitable)) ||
                deadline.async_wait(asio::as_tuple(asio::use_awaitable)));
            // A finished attempt wins over a deadline that has passed as well.
            if (const auto pending = finished_attempt(socket)) {
                if (*pending != 0) {
                    co_return connection_failed(*pending);
                }
                break;
            }
            // Only the socket wait's error is acted on; when the timer wins, the expiry check
            // below decides.
            if (woken.index() == 0) {
                const auto [wait_error] = std::get<0>(woken);
                if (wait_error) {
                    co_return connection_failed(wait_error);
                }
            }
            // Compared against the clock rather than against which wait won, so a socket wake-up
            // before the deadline with no finished attempt loops to wait again.
            if (steady_clock::now() >= deadline.expiry()) {
                co_return std::unexpected(std::string("Connection timed out"));
            }
        }
    }
    // Only the handshake is timed; the socket is closed at once and a close error is not reported.
    socket.close(error);
    co_return std::max(nanoseconds::zero(), steady_clock::now() - start);
}

} // namespace

asio::awaitable<std::expected<nanoseconds, std::string>>
measure_tcp_connect(std::string host, std::uint16_t port, nanoseconds timeout,
                    asio::any_io_executor blocking) {
    // A bare IPv6 host is not bracketed here, so it fails parse_socket_literal and goes to
    // getaddrinfo, which still accepts numeric address text.
    const auto address_text = fmt::format("{}:{}", host, port);
    auto addresses = co_await look_up(address_text, std::move(blocking));
    if (!addresses) {
        co_return std::unexpected(fmt::format("DNS lookup failed: {}", addresses.error()));
    }
    if (addresses->empty()) {
        co_return std::unexpected(fmt::format("No address found for {}", address_text));
    }
    // Only the first address is timed; later addresses are never tried, even when that one fails.
    co_return co_await time_connect(addresses->front(), timeout);
}

} // namespace zuvo::speedtest

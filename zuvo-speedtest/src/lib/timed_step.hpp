#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <optional>
#include <utility>
#include <variant>

namespace zuvo::speedtest {

// Awaits `step` for at most `limit`, counted from now: its result, or none when the
// time ran out first (the step is then cancelled and has ended).
template <class T>
boost::asio::awaitable<std::optional<T>> within(std::chrono::nanoseconds limit,
                                                boost::asio::awaitable<T> step) {
    using namespace boost::asio::experimental::awaitable_operators;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    timer.expires_after(limit);
    auto outcome = co_await (std::move(step) ||
                             timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable)));
    if (outcome.index() != 0) {
        co_return std::nullopt;
    }
    co_return std::get<0>(std::move(outcome));
}

} // namespace zuvo::speedtest

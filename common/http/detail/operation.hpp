// Hands one wait to the network thread and suspends the calling coroutine until it completes.
#pragma once

#include "common/http/detail/completion.hpp"
#include "common/http/detail/engine.hpp"
#include "common/http/detail/transfer.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>

namespace zuvo::http::detail {

// The deadline of a wait bounded by `timeout` from now.
inline Transfer::Deadline deadline_after(std::optional<std::chrono::milliseconds> timeout) {
    if (!timeout) {
        return std::nullopt;
    }
    return Transfer::Clock::now() + *timeout;
}

// `start(transfer, id, completion)` runs on the network thread. Cancelling the awaiting
// coroutine (for instance by a time-out raced with `||`) cancels the wait `id`.
template <class T, class Start>
asio::awaitable<T> on_network_thread(std::shared_ptr<Engine> engine,
                                     std::shared_ptr<Transfer> transfer, Start start) {
    auto initiate = [engine, transfer, start = std::move(start)](auto handler) mutable {
        std::uint64_t id = engine->next_operation_id();
        Completion<T> completion(std::move(handler), engine);
        auto slot = completion.cancellation_slot();
        if (slot.is_connected()) {
            slot.assign([weak_engine = std::weak_ptr<Engine>(engine),
                         weak_transfer = std::weak_ptr<Transfer>(transfer),
                         id](asio::cancellation_type type) {
                auto alive = weak_engine.lock();
                if (type == asio::cancellation_type::none || !alive) {
                    return;
                }
                alive->post([weak_transfer, id] {
                    if (auto transfer = weak_transfer.lock()) {
                        transfer->cancel(id);
                    }
                });
            });
        }
        engine->post(
            [transfer, id, start = std::move(start), completion = std::move(completion)]() mutable {
                start(*transfer, id, std::move(completion));
            });
    };
    auto operation = asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(
        std::move(initiate), asio::use_awaitable);
    T result = co_await std::move(operation);
    co_return result;
}

} // namespace zuvo::http::detail

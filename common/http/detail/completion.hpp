// A one-shot completion that the network thread fills and the awaiting coroutine receives on
// its own executor.
#pragma once

#include <boost/asio/any_completion_executor.hpp>
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/prefer.hpp>
#include <memory>
#include <optional>
#include <utility>

namespace zuvo::http::detail {

namespace asio = boost::asio;

template <class T> class Completion {
  public:
    using Handler = asio::any_completion_handler<void(T)>;

    Completion() = default;
    // `keepalive` travels with the result, so what it holds is released on the awaiting side,
    // never on the network thread.
    Completion(Handler handler, std::shared_ptr<void> keepalive)
        : work_(asio::prefer(asio::get_associated_executor(handler),
                             asio::execution::outstanding_work.tracked)),
          keepalive_(std::move(keepalive)) {
        handler_.emplace(std::move(handler));
    }

    // Boost 1.81's any_completion_handler recurses without end in its move assignment, so the
    // handler is only ever move-constructed.
    Completion(Completion&& other) noexcept
        : work_(std::move(other.work_)), keepalive_(std::move(other.keepalive_)) {
        take_handler(other);
    }
    Completion& operator=(Completion&& other) noexcept {
        if (this != &other) {
            work_ = std::move(other.work_);
            keepalive_ = std::move(other.keepalive_);
            take_handler(other);
        }
        return *this;
    }

    explicit operator bool() const { return handler_.has_value(); }

    // Where a cancellation hook for this wait goes. The type-erased handler keeps a
    // cancellation state of its own on the caller's slot, so hooks go on its slot, not there.
    asio::cancellation_slot cancellation_slot() const {
        return handler_ ? handler_->get_cancellation_slot() : asio::cancellation_slot();
    }

    void complete(T value) {
        // Called on the network thread, never inside the handler's executor: this queues it.
        // The work guard travels with the handler and ends on the awaiting side: the network
        // thread must not touch the caller's executor once the handler may have run, since
        // the caller may then destroy it.
        const auto executor = asio::prefer(work_, asio::execution::outstanding_work.untracked);
        asio::dispatch(executor,
                       [handler = std::move(*handler_), value = std::move(value),
                        keepalive = std::move(keepalive_), work = std::move(work_)]() mutable {
                           // The cancellation hook belongs to this wait only.
                           auto slot = asio::get_associated_cancellation_slot(handler);
                           if (slot.is_connected()) {
                               slot.clear();
                           }
                           std::move(handler)(std::move(value));
                       });
        handler_.reset();
    }

  private:
    void take_handler(Completion& other) {
        handler_.reset();
        if (other.handler_) {
            handler_.emplace(std::move(*other.handler_));
            other.handler_.reset();
        }
    }

    asio::any_completion_executor work_{};
    std::optional<Handler> handler_{};
    std::shared_ptr<void> keepalive_{};
};

} // namespace zuvo::http::detail

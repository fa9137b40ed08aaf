#include "shell/src/vpn_client/bell.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <deque>

namespace zuvo::shell {

// The bells of one runtime. When the runtime shuts down it drops the tasks
// waiting in them, as it drops those waiting for a timer or a socket.
class BellService : public boost::asio::execution_context::service {
  public:
    static inline boost::asio::execution_context::id id;

    explicit BellService(boost::asio::execution_context& context) : service(context) {}

    void add(Bell& bell) {
        std::lock_guard lock(mutex_);
        bell.next_ = first_;
        if (first_ != nullptr) {
            first_->previous_ = &bell;
        }
        first_ = &bell;
    }

    void remove(Bell& bell) {
        std::lock_guard lock(mutex_);
        (bell.previous_ != nullptr ? bell.previous_->next_ : first_) = bell.next_;
        if (bell.next_ != nullptr) {
            bell.next_->previous_ = bell.previous_;
        }
    }

  private:
    void shutdown() override {
        std::deque<Bell::Waiter> dropped;
        {
            std::lock_guard lock(mutex_);
            for (Bell* bell = first_; bell != nullptr; bell = bell->next_) {
                std::lock_guard bell_lock(bell->mutex_);
                if (auto waiter = bell->take_waiter()) {
                    dropped.emplace_back(std::move(*waiter));
                }
                bell->service_ = nullptr;
            }
            first_ = nullptr;
        }
        // Outside every lock: a dropped task may take a bell with it.
        dropped.clear();
    }

    std::mutex mutex_;
    Bell* first_ = nullptr;
};

namespace {

// After the ringing thread's current work, on the waiter's executor.
void resume_later(boost::asio::any_io_executor executor,
                  boost::asio::any_completion_handler<void()> handler) {
    boost::asio::defer(executor,
                       [handler = std::move(handler)]() mutable { std::move(handler)(); });
}

// Right here when the ringing thread is one of the waiter's executor, else as
// resume_later.
void resume_now(boost::asio::any_io_executor executor,
                boost::asio::any_completion_handler<void()> handler) {
    boost::asio::dispatch(executor,
                          [handler = std::move(handler)]() mutable { std::move(handler)(); });
}

} // namespace

Bell::Bell(const boost::asio::any_io_executor& executor)
    : service_(&boost::asio::use_service<BellService>(
          boost::asio::query(executor, boost::asio::execution::context))) {
    service_->add(*this);
}

Bell::~Bell() {
    if (service_ != nullptr) {
        service_->remove(*this);
    }
}

std::optional<Bell::Waiter> Bell::take_waiter() {
    std::optional<Waiter> taken;
    if (waiter_) {
        // Only ever move-constructed: Boost 1.81's any_completion_handler
        // recurses without end in its move assignment.
        taken.emplace(std::move(*waiter_));
        waiter_.reset();
    }
    return taken;
}

void Bell::ring() {
    if (auto woken = take_for_ring()) {
        resume_later(std::move(woken->executor), std::move(woken->handler));
    }
}

void Bell::ring_here() {
    if (auto woken = take_for_ring()) {
        resume_now(std::move(woken->executor), std::move(woken->handler));
    }
}

std::optional<Bell::Waiter> Bell::take_for_ring() {
    std::lock_guard lock(mutex_);
    auto woken = take_waiter();
    if (!woken) {
        rung_ = true;
    }
    return woken;
}

boost::asio::awaitable<void> Bell::wait() {
    {
        std::lock_guard lock(mutex_);
        if (rung_) {
            rung_ = false;
            co_return;
        }
    }
    co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
        [this](auto handler) {
            auto executor = boost::asio::get_associated_executor(handler);
            std::unique_lock lock(mutex_);
            if (rung_) {
                rung_ = false;
                lock.unlock();
                // Not from inside the wait's own start.
                resume_later(std::move(executor), std::move(handler));
                return;
            }
            waiter_.emplace(Waiter{std::move(executor), std::move(handler)});
        },
        boost::asio::use_awaitable);
}

} // namespace zuvo::shell

#pragma once

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace zuvo::ota {

// A reader-writer lock over a value, for coroutines on Asio: a task that has to wait
// is suspended and its thread runs other work. Many readers or one writer hold it;
// waiters are served in arrival order, so a waiting writer is not starved by later
// readers. A guard releases the lock when destroyed, on any thread.
template <class T> class AsyncRwLock {
  public:
    class [[nodiscard]] ReadGuard {
      public:
        ReadGuard(ReadGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
        ReadGuard& operator=(ReadGuard&&) = delete;
        ~ReadGuard() {
            if (lock_ != nullptr) {
                lock_->release(false);
            }
        }
        const T& operator*() const { return lock_->value_; }
        const T* operator->() const { return &lock_->value_; }

      private:
        friend class AsyncRwLock;
        explicit ReadGuard(AsyncRwLock* lock) : lock_(lock) {}
        AsyncRwLock* lock_;
    };

    class [[nodiscard]] WriteGuard {
      public:
        WriteGuard(WriteGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
        WriteGuard& operator=(WriteGuard&&) = delete;
        ~WriteGuard() {
            if (lock_ != nullptr) {
                lock_->release(true);
            }
        }
        T& operator*() const { return lock_->value_; }
        T* operator->() const { return &lock_->value_; }

      private:
        friend class AsyncRwLock;
        explicit WriteGuard(AsyncRwLock* lock) : lock_(lock) {}
        AsyncRwLock* lock_;
    };

    explicit AsyncRwLock(T value = T{}) : value_(std::move(value)) {}
    AsyncRwLock(const AsyncRwLock&) = delete;
    AsyncRwLock& operator=(const AsyncRwLock&) = delete;

    boost::asio::awaitable<ReadGuard> read() {
        co_await wait_for_grant(false);
        co_return ReadGuard(this);
    }

    boost::asio::awaitable<WriteGuard> write() {
        co_await wait_for_grant(true);
        co_return WriteGuard(this);
    }

  private:
    struct Waiter {
        bool writer;
        boost::asio::any_io_executor executor;
        boost::asio::any_completion_handler<void()> handler;
    };

    auto wait_for_grant(bool writer) {
        return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void()>(
            [this, writer](auto handler) {
                auto executor = boost::asio::get_associated_executor(handler);
                enqueue({writer, std::move(executor), std::move(handler)});
            },
            boost::asio::use_awaitable);
    }

    void enqueue(Waiter waiter) {
        {
            std::lock_guard lock(mutex_);
            if (!waiters_.empty() || !can_grant(waiter.writer)) {
                waiters_.push_back(std::move(waiter));
                return;
            }
            take(waiter.writer);
        }
        resume(std::move(waiter));
    }

    // Resumes through the waiter's own executor, never inside the releasing frame.
    // (The executor is kept apart: a type-erased handler's executor cannot be asked
    // for non-blocking execution in this Asio version.)
    static void resume(Waiter waiter) {
        boost::asio::post(waiter.executor, [handler = std::move(waiter.handler)]() mutable {
            std::move(handler)();
        });
    }

    void release(bool writer) {
        std::vector<Waiter> granted;
        {
            std::lock_guard lock(mutex_);
            if (writer) {
                writing_ = false;
            } else {
                --readers_;
            }
            while (!waiters_.empty() && can_grant(waiters_.front().writer)) {
                take(waiters_.front().writer);
                granted.push_back(std::move(waiters_.front()));
                waiters_.pop_front();
            }
        }
        for (auto& waiter : granted) {
            resume(std::move(waiter));
        }
    }

    bool can_grant(bool writer) const { return writer ? !writing_ && readers_ == 0 : !writing_; }

    void take(bool writer) {
        if (writer) {
            writing_ = true;
        } else {
            ++readers_;
        }
    }

    std::mutex mutex_;
    std::size_t readers_ = 0;
    bool writing_ = false;
    std::deque<Waiter> waiters_;
    T value_;
};

} // namespace zuvo::ota

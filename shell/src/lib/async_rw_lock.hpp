#pragma once

// An asynchronous read-write lock over a value, for tasks on an Asio executor:
// many readers or one writer, granted in arrival order (a waiting writer holds
// back readers that come after it, so writers are never starved). Waiting
// suspends the task, never the thread. Guards release on destruction; hold them
// for a copy or a replacement, not across other waits.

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
#include <optional>
#include <utility>

namespace zuvo::shell {

template <class T> class AsyncRwLock {
  public:
    class ReadGuard {
      public:
        ReadGuard(ReadGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
        ReadGuard& operator=(ReadGuard&&) = delete;
        ~ReadGuard() {
            if (lock_) {
                lock_->release_read();
            }
        }
        const T& operator*() const { return lock_->value_; }
        const T* operator->() const { return &lock_->value_; }

      private:
        friend class AsyncRwLock;
        explicit ReadGuard(AsyncRwLock* lock) : lock_(lock) {}
        AsyncRwLock* lock_;
    };

    class WriteGuard {
      public:
        WriteGuard(WriteGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
        WriteGuard& operator=(WriteGuard&&) = delete;
        ~WriteGuard() {
            if (lock_) {
                lock_->release_write();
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

    // The read side at once, without suspending, when it is free and no writer
    // waits for it; none otherwise (then await read()).
    std::optional<ReadGuard> try_read() {
        std::lock_guard guard(mutex_);
        if (!waiters_.empty() || !can_grant(false)) {
            return std::nullopt;
        }
        take(false);
        return ReadGuard(this);
    }

    boost::asio::awaitable<WriteGuard> write() {
        co_await wait_for_grant(true);
        co_return WriteGuard(this);
    }

  private:
    // A suspended task: its continuation and the executor it runs on.
    struct Resume {
        boost::asio::any_io_executor executor;
        boost::asio::any_completion_handler<void()> handler;
    };
    struct Waiter {
        bool writer;
        Resume resume;
    };

    template <class Handler> static Resume make_resume(Handler handler) {
        boost::asio::any_io_executor executor = boost::asio::get_associated_executor(handler);
        return Resume{std::move(executor),
                      boost::asio::any_completion_handler<void()>(std::move(handler))};
    }

    // Suspends until the lock is granted; a free lock is taken without suspending
    // beyond one hop through the executor.
    auto wait_for_grant(bool writer) {
        return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
            [this, writer](auto handler) {
                std::unique_lock guard(mutex_);
                if (waiters_.empty() && can_grant(writer)) {
                    take(writer);
                    guard.unlock();
                    resume(make_resume(std::move(handler)));
                    return;
                }
                waiters_.push_back(Waiter{writer, make_resume(std::move(handler))});
            },
            boost::asio::use_awaitable);
    }

    bool can_grant(bool writer) const { return writer ? !writing_ && readers_ == 0 : !writing_; }

    void take(bool writer) {
        if (writer) {
            writing_ = true;
        } else {
            ++readers_;
        }
    }

    static void resume(Resume waiter) {
        boost::asio::post(waiter.executor, std::move(waiter.handler));
    }

    void release_read() {
        std::unique_lock guard(mutex_);
        --readers_;
        grant_waiters(guard);
    }

    void release_write() {
        std::unique_lock guard(mutex_);
        writing_ = false;
        grant_waiters(guard);
    }

    // Grants the front of the queue for as long as it fits: one writer, or a run
    // of readers.
    void grant_waiters(std::unique_lock<std::mutex>& guard) {
        std::deque<Resume> granted;
        while (!waiters_.empty() && can_grant(waiters_.front().writer)) {
            take(waiters_.front().writer);
            granted.push_back(std::move(waiters_.front().resume));
            waiters_.pop_front();
        }
        guard.unlock();
        for (auto& handler : granted) {
            resume(std::move(handler));
        }
    }

    std::mutex mutex_;
    std::size_t readers_ = 0;
    bool writing_ = false;
    std::deque<Waiter> waiters_;
    T value_;
};

} // namespace zuvo::shell

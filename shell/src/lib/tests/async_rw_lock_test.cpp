/*
 * Tests AsyncRwLock's ordering: readers share, writers exclude each other, and a waiting writer
 * holds back later readers. The timed tests run coroutines on an io_context or a thread pool and
 * record the order in which guards are taken. HeldInTurn instead keeps each guard until the test
 * releases it, and polls the context after every step.
 */
#include "shell/src/lib/async_rw_lock.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using boost::asio::awaitable;
using boost::asio::use_awaitable;
using zuvo::shell::AsyncRwLock;

TEST(AsyncRwLock, ReadersShareAndAWaitingWriterHoldsBackLaterReaders) {
    boost::asio::io_context io;
    AsyncRwLock<int> lock(0);
    std::vector<std::string> order;

    auto reader = [&](std::string name, int hold_ms) -> awaitable<void> {
        auto guard = co_await lock.read();
        order.push_back(name + " in");
        boost::asio::steady_timer t(io, std::chrono::milliseconds(hold_ms));
        co_await t.async_wait(use_awaitable);
        order.push_back(name + " out");
    };
    auto writer = [&]() -> awaitable<void> {
        auto guard = co_await lock.write();
        order.push_back("writer in");
        *guard = 7;
        order.push_back("writer out");
    };
    auto late_reader = [&]() -> awaitable<void> {
        auto guard = co_await lock.read();
        order.push_back("late sees " + std::to_string(*guard));
    };

    // Both readers are spawned first, and the 1 ms run lets them take the lock before the writer
    // exists.
    boost::asio::co_spawn(io, reader("a", 20), boost::asio::detached);
    boost::asio::co_spawn(io, reader("b", 10), boost::asio::detached);
    io.run_for(std::chrono::milliseconds(1));
    boost::asio::co_spawn(io, writer(), boost::asio::detached);
    // The writer queues behind the two readers and the late reader queues behind the writer, so
    // the late reader sees 7 rather than 0.
    boost::asio::co_spawn(io, late_reader(), boost::asio::detached);
    io.run();

    // Both readers are in before either leaves; which leaves first is up to their timers on
    // a busy machine.
    ASSERT_EQ(order.size(), 7u);
    // Only entries 2 and 3, the two "out" records, are sorted, so the check does not depend on
    // which timer fires first.
    std::sort(order.begin() + 2, order.begin() + 4);
    EXPECT_EQ(order, (std::vector<std::string>{"a in", "b in", "a out", "b out", "writer in",
                                               "writer out", "late sees 7"}));
}

TEST(AsyncRwLock, WritersExcludeEachOtherAcrossThreads) {
    boost::asio::thread_pool pool(4);
    AsyncRwLock<int> lock(0);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    // 200 writers run on 4 threads. inside counts writers in the critical section, so any value
    // other than 0 before fetch_add means two of them held the write guard at once.
    constexpr int tasks = 200;
    std::atomic<int> done{0};
    for (int i = 0; i < tasks; ++i) {
        boost::asio::co_spawn(
            pool,
            [&]() -> awaitable<void> {
                auto guard = co_await lock.write();
                if (inside.fetch_add(1) != 0) {
                    overlapped = true;
                }
                ++*guard;
                inside.fetch_sub(1);
                ++done;
            },
            boost::asio::detached);
    }
    pool.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(done.load(), tasks);
    // The pool has joined, so a fresh io_context reads the final value, which must equal the
    // number of increments.
    boost::asio::io_context io;
    int seen = 0;
    boost::asio::co_spawn(
        io, [&]() -> awaitable<void> { seen = *co_await lock.read(); }, boost::asio::detached);
    io.run();
    EXPECT_EQ(seen, tasks);
}

// Each task takes the lock, notes its name and keeps its guard until the test lets go.
struct HeldInTurn {
    using Lock = AsyncRwLock<int>;
    boost::asio::io_context io;
    Lock lock{0};
    std::vector<std::string> order;
    // One slot per task. Emplacing a guard keeps the lock held, and reset drops it.
    std::vector<std::optional<std::variant<Lock::ReadGuard, Lock::WriteGuard>>> held{4};

    static awaitable<void> hold(HeldInTurn& s, std::size_t slot, std::string name, bool write) {
        if (write) {
            auto guard = co_await s.lock.write();
            s.held[slot].emplace(std::move(guard));
        } else {
            auto guard = co_await s.lock.read();
            s.held[slot].emplace(std::move(guard));
        }
        s.order.push_back(std::move(name));
    }
    void take(std::size_t slot, std::string name, bool write) {
        boost::asio::co_spawn(io, hold(*this, slot, std::move(name), write), boost::asio::detached);
        settle();
    }
    void release(std::size_t slot) {
        held[slot].reset();
        settle();
    }
    // Runs what is ready; a suspended waiter keeps the context busy, so never run().
    void settle() {
        // restart lets poll run again after an earlier run or poll has returned for lack of ready
        // work.
        io.restart();
        io.poll();
    }
};

TEST(AsyncRwLock, AfterAWriterEveryWaitingReaderEntersBeforeTheNextWriter) {
    HeldInTurn s;
    // w1 takes the lock; r1, r2 and w2 all queue behind it in that order.
    s.take(0, "w1", true);
    s.take(1, "r1", false);
    s.take(2, "r2", false);
    s.take(3, "w2", true);
    EXPECT_EQ(s.order, (std::vector<std::string>{"w1"}));
    // Releasing w1 lets both waiting readers in together, ahead of w2, which was queued after
    // them.
    s.release(0);
    EXPECT_EQ(s.order, (std::vector<std::string>{"w1", "r1", "r2"}));
    s.release(1);
    EXPECT_EQ(s.order, (std::vector<std::string>{"w1", "r1", "r2"}));
    s.release(2);
    EXPECT_EQ(s.order, (std::vector<std::string>{"w1", "r1", "r2", "w2"}));
}

TEST(AsyncRwLock, TryReadTakesAFreeLockAtOnceAndNeverPassesAWriter) {
    boost::asio::io_context io;
    AsyncRwLock<int> lock(5);
    bool written = false; // outlives the writer, which ends after the block
    {
        auto first = lock.try_read();
        ASSERT_TRUE(first);
        EXPECT_EQ(**first, 5);
        // The second guard is a temporary, released at the end of this statement while first stays
        // held.
        EXPECT_TRUE(lock.try_read()); // readers share

        // A writer now waits behind the reader; later readers wait behind it.
        boost::asio::co_spawn(
            io,
            [&]() -> awaitable<void> {
                auto guard = co_await lock.write();
                *guard = 6;
                written = true;
            },
            boost::asio::detached);
        io.poll();
        EXPECT_FALSE(written);
        // With the writer waiting, try_read fails even though only readers hold the lock.
        EXPECT_FALSE(lock.try_read());
    }
    // Leaving the block released first; polling again lets the waiting writer in.
    io.restart();
    io.poll();
    EXPECT_TRUE(written);
    const auto after = lock.try_read();
    ASSERT_TRUE(after);
    EXPECT_EQ(**after, 6);
}

} // namespace

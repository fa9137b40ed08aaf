#include "shell/src/lib/async_rw_lock.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <gtest/gtest.h>
#include <string>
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

    boost::asio::co_spawn(io, reader("a", 20), boost::asio::detached);
    boost::asio::co_spawn(io, reader("b", 10), boost::asio::detached);
    io.run_for(std::chrono::milliseconds(1));
    boost::asio::co_spawn(io, writer(), boost::asio::detached);
    boost::asio::co_spawn(io, late_reader(), boost::asio::detached);
    io.run();

    EXPECT_EQ(order, (std::vector<std::string>{"a in", "b in", "b out", "a out", "writer in",
                                               "writer out", "late sees 7"}));
}

TEST(AsyncRwLock, WritersExcludeEachOtherAcrossThreads) {
    boost::asio::thread_pool pool(4);
    AsyncRwLock<int> lock(0);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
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
    boost::asio::io_context io;
    int seen = 0;
    boost::asio::co_spawn(
        io, [&]() -> awaitable<void> { seen = *co_await lock.read(); }, boost::asio::detached);
    io.run();
    EXPECT_EQ(seen, tasks);
}

} // namespace

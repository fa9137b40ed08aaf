/*
 * Checks the ordering rules of AsyncRwLock by stepping one io_context by hand. Each take spawns a
 * task and polls until nothing more is ready, so the recorded order shows who has got the lock so
 * far. A guard stays in its slot until release resets that slot, which lets the waiters in.
 */
#include "shell/src/lib/async_rw_lock.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zuvo::ota {
namespace {

namespace asio = boost::asio;
using Lock = shell::AsyncRwLock<int>;
using Held = std::variant<std::monostate, Lock::ReadGuard, Lock::WriteGuard>;

// Each task takes the lock, notes its name, and holds the lock until the test lets go.
struct Scenario {
    asio::io_context context;
    Lock lock{0};
    std::vector<std::string> order;
    // Eight slots, more than the four any test here uses. A slot stays empty while its task is
    // still waiting.
    std::vector<std::optional<Held>> held{8};

    static asio::awaitable<void> hold(Scenario& s, std::size_t slot, std::string name, bool write) {
        if (write) {
            auto guard = co_await s.lock.write();
            s.held[slot].emplace(std::move(guard));
        } else {
            auto guard = co_await s.lock.read();
            s.held[slot].emplace(std::move(guard));
        }
        // The name is added only after the guard is stored, so order lists the tasks in the order
        // they got the lock.
        s.order.push_back(std::move(name));
    }
    void take(std::size_t slot, std::string name, bool write) {
        asio::co_spawn(context, hold(*this, slot, std::move(name), write), asio::detached);
        settle();
    }
    void release(std::size_t slot) {
        held[slot].reset();
        settle();
    }
    // Runs what is ready; a suspended waiter keeps the context busy, so never run().
    void settle() {
        // poll does nothing on a stopped context, so restart comes before every step.
        context.restart();
        context.poll();
    }
};

using Order = std::vector<std::string>;

TEST(AsyncRwLock, ReadersShareAndAWriterWaitsForAllOfThem) {
    Scenario s;
    s.take(0, "r1", false);
    s.take(1, "r2", false);
    s.take(2, "w", true);
    EXPECT_EQ(s.order, (Order{"r1", "r2"}));
    s.release(0);
    EXPECT_EQ(s.order, (Order{"r1", "r2"}));
    s.release(1);
    // The writer enters only when the last reader lets go, not the first.
    EXPECT_EQ(s.order, (Order{"r1", "r2", "w"}));
}

TEST(AsyncRwLock, AReaderArrivingBehindAWaitingWriterWaitsForIt) {
    Scenario s;
    s.take(0, "r1", false);
    s.take(1, "w", true);
    s.take(2, "r2", false);
    EXPECT_EQ(s.order, (Order{"r1"}));
    s.release(0);
    EXPECT_EQ(s.order, (Order{"r1", "w"}));
    s.release(1);
    EXPECT_EQ(s.order, (Order{"r1", "w", "r2"}));
}

TEST(AsyncRwLock, AfterAWriterAllWaitingReadersEnterTogether) {
    Scenario s;
    s.take(0, "w", true);
    s.take(1, "r1", false);
    s.take(2, "r2", false);
    s.take(3, "w2", true);
    EXPECT_EQ(s.order, (Order{"w"}));
    s.release(0);
    // Both queued readers enter on one release. w2, queued after them, waits until both have left.
    EXPECT_EQ(s.order, (Order{"w", "r1", "r2"}));
    s.release(1);
    s.release(2);
    EXPECT_EQ(s.order, (Order{"w", "r1", "r2", "w2"}));
}

TEST(AsyncRwLock, GuardsReachTheValue) {
    asio::io_context context;
    Lock value(1);
    int seen = 0;
    auto task = [](Lock& value, int& seen) -> asio::awaitable<void> {
        *co_await value.write() += 41;
        // The write guard from the line above is a temporary released at the end of that
        // statement, so this read does not wait; 1 plus 41 gives 42.
        seen = *co_await value.read();
    };
    asio::co_spawn(context, task(value, seen), asio::detached);
    context.run();
    EXPECT_EQ(seen, 42);
}

} // namespace
} // namespace zuvo::ota

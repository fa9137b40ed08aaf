// The command queue and the reply slot on one thread, without a daemon.

#include "shell/src/vpn_client/command_queue.hpp"
#include "shell/src/vpn_client/reply_slot.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace zuvo::shell {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using transport::DaemonCommand;

constexpr std::size_t capacity = 32;

// Commands told apart by their count.
QueuedCommand numbered(std::uint32_t n, ReplySender reply = {}) {
    return {DaemonCommand{DaemonCommand::GetLogs{n}}, std::move(reply)};
}

std::uint32_t number_of(const QueuedCommand& queued) {
    return std::get<DaemonCommand::GetLogs>(queued.command.value).count;
}

class Queue : public ::testing::Test {
  protected:
    // Starts a sender; its outcome lands in the returned slot once it is known.
    std::shared_ptr<std::optional<bool>> send(QueuedCommand command) {
        auto outcome = std::make_shared<std::optional<bool>>();
        asio::co_spawn(
            io_,
            [](CommandQueue& queue, QueuedCommand command,
               std::shared_ptr<std::optional<bool>> outcome) -> asio::awaitable<void> {
                *outcome = co_await queue.send(std::move(command));
            }(queue_, std::move(command), outcome),
            asio::detached);
        return outcome;
    }

    // Starts the receiver's wait; the flag turns true once it returned.
    std::shared_ptr<bool> wait() {
        auto done = std::make_shared<bool>(false);
        asio::co_spawn(
            io_,
            [](CommandQueue& queue, std::shared_ptr<bool> done) -> asio::awaitable<void> {
                co_await queue.wait();
                *done = true;
            }(queue_, done),
            asio::detached);
        return done;
    }

    void settle() {
        io_.restart();
        io_.poll();
    }

    std::vector<std::uint32_t> receive_all() {
        std::vector<std::uint32_t> numbers;
        while (auto queued = queue_.try_receive()) {
            numbers.push_back(number_of(*queued));
        }
        return numbers;
    }

    asio::io_context io_;
    CommandQueue queue_{io_.get_executor(), capacity};
    ReplyTimeouts timeouts_{io_.get_executor(), 10s};
};

TEST_F(Queue, AWaitThatGaveWayToAWakeUpLeavesEveryPlaceOpen) {
    // The heartbeat's tick wakes the receiver from a wait on the empty queue,
    // as happens every two seconds on an idle link.
    auto woken = wait();
    settle();
    EXPECT_FALSE(*woken);
    queue_.wake();
    settle();
    ASSERT_TRUE(*woken);

    // All 32 places still take a command at once.
    std::vector<std::shared_ptr<std::optional<bool>>> senders;
    for (std::uint32_t i = 0; i < capacity; ++i) {
        senders.push_back(send(numbered(i)));
    }
    settle();
    for (const auto& sent : senders) {
        ASSERT_TRUE(sent->has_value());
        EXPECT_TRUE(**sent);
    }
    EXPECT_EQ(receive_all().size(), capacity);
}

TEST_F(Queue, ACallerFacingAFullQueueWaitsForRoomAndIsLetInInItsTurn) {
    for (std::uint32_t i = 0; i < capacity; ++i) {
        send(numbered(i));
    }
    auto first_waiting = send(numbered(100));
    auto second_waiting = send(numbered(101));
    settle();
    EXPECT_FALSE(first_waiting->has_value());
    EXPECT_FALSE(second_waiting->has_value());

    // One place freed: the first waiting caller gets it, the second waits on.
    auto front = queue_.try_receive();
    ASSERT_TRUE(front);
    EXPECT_EQ(number_of(*front), 0u);
    settle();
    ASSERT_TRUE(first_waiting->has_value());
    EXPECT_TRUE(**first_waiting);
    EXPECT_FALSE(second_waiting->has_value());

    // A newcomer queues behind the one still waiting.
    (void)queue_.try_receive();
    auto newcomer = send(numbered(102));
    settle();
    EXPECT_TRUE(second_waiting->has_value());
    EXPECT_FALSE(newcomer->has_value());

    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 2; i < capacity; ++i) {
        expected.push_back(i);
    }
    expected.insert(expected.end(), {100, 101});
    std::vector<std::uint32_t> received;
    while (received.size() < expected.size() + 1) {
        auto next = queue_.try_receive();
        ASSERT_TRUE(next);
        received.push_back(number_of(*next));
        settle();
    }
    expected.push_back(102);
    EXPECT_EQ(received, expected);
}

TEST_F(Queue, AWaitReturnsOnceTheEmptyQueueGetsAnElementOrAtOnceWhenOneCameBefore) {
    auto woken = wait();
    settle();
    EXPECT_FALSE(*woken);
    send(numbered(1));
    settle();
    EXPECT_TRUE(*woken);
    EXPECT_EQ(receive_all(), std::vector<std::uint32_t>{1});

    // An element that came while the receiver was busy elsewhere.
    send(numbered(2));
    settle();
    auto at_once = wait();
    settle();
    EXPECT_TRUE(*at_once);
}

TEST_F(Queue, ClosingRefusesWaitingAndLaterCallersAndClosesTheQueuedReplySlots) {
    std::vector<std::shared_ptr<ReplySlot>> slots;
    for (std::uint32_t i = 0; i < capacity; ++i) {
        slots.push_back(std::make_shared<ReplySlot>(io_.get_executor()));
        send(numbered(i, ReplySender(slots.back())));
    }
    auto waiting = send(numbered(100));
    settle();
    queue_.close();
    auto later = send(numbered(101));
    settle();
    ASSERT_TRUE(waiting->has_value());
    EXPECT_FALSE(**waiting);
    ASSERT_TRUE(later->has_value());
    EXPECT_FALSE(**later);
    EXPECT_FALSE(queue_.try_receive());

    std::optional<DaemonReply> reply;
    asio::co_spawn(
        io_,
        [](std::shared_ptr<ReplySlot> slot, ReplyTimeouts& timeouts,
           std::optional<DaemonReply>& reply) -> asio::awaitable<void> {
            reply = co_await slot->receive(timeouts);
        }(slots[5], timeouts_, reply),
        asio::detached);
    settle();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, DaemonReply(std::unexpected("Response channel closed")));
}

// The first outcome decides: the reply, the sender gone without one, or the bound.
TEST(ReplySlot, TheFirstOutcomeDecides) {
    const transport::DaemonResponse answer{transport::DaemonResponse::Err{"busy"}};
    struct Case {
        const char* name;
        std::function<void(ReplySender&)> before_bound; // what the sender does in time
        DaemonReply expected;
    };
    const Case cases[] = {
        {"answered", [&](ReplySender& s) { s.send(answer); }, answer},
        {"dropped", [](ReplySender& s) { s = ReplySender(); },
         std::unexpected("Response channel closed")},
        {"silent", [](ReplySender&) {}, std::unexpected("Command timed out")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asio::io_context io;
        ReplyTimeouts timeouts(io.get_executor(), 50ms);
        auto slot = std::make_shared<ReplySlot>(io.get_executor());
        ReplySender sender(slot);
        std::optional<DaemonReply> reply;
        asio::co_spawn(
            io,
            [](std::shared_ptr<ReplySlot> slot, ReplyTimeouts& timeouts,
               std::optional<DaemonReply>& reply) -> asio::awaitable<void> {
                reply = co_await slot->receive(timeouts);
            }(slot, timeouts, reply),
            asio::detached);
        io.poll();
        c.before_bound(sender);
        io.run_for(2s);
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, c.expected);
        // Whatever comes after the outcome goes nowhere.
        sender.send(answer);
        io.restart();
        io.poll();
    }
}

// Each caller's bound counts from its own start, though one timer serves all.
// Only lower bounds are checked: a loaded machine may run any step late, but
// no caller may time out before its own bound has passed.
TEST(ReplyTimeouts, EachCallerTimesOutItsBoundAfterItsOwnStart) {
    using Clock = std::chrono::steady_clock;
    asio::io_context io;
    ReplyTimeouts timeouts(io.get_executor(), 200ms);
    struct Caller {
        std::shared_ptr<ReplySlot> slot;
        ReplySender sender;
        std::optional<DaemonReply> reply;
        Clock::time_point started;
        Clock::time_point answered;
    };
    std::vector<std::unique_ptr<Caller>> callers;
    auto start_caller = [&] {
        auto caller = std::make_unique<Caller>();
        caller->slot = std::make_shared<ReplySlot>(io.get_executor());
        caller->sender = ReplySender(caller->slot);
        caller->started = Clock::now();
        asio::co_spawn(
            io,
            [](Caller& c, ReplyTimeouts& timeouts) -> asio::awaitable<void> {
                c.reply = co_await c.slot->receive(timeouts);
                c.answered = Clock::now();
            }(*caller, timeouts),
            asio::detached);
        io.poll();
        callers.push_back(std::move(caller));
    };
    start_caller();
    // Answered in time, before the runtime has run at all; the timer, set for this
    // caller's limit, still fires there and must then serve the second caller.
    callers[0]->sender.send(transport::DaemonResponse{transport::DaemonResponse::Ok{}});
    io.run_for(100ms);
    start_caller(); // at least 100 ms after the first
    io.run_for(2s);

    ASSERT_TRUE(callers[0]->reply && callers[1]->reply);
    EXPECT_TRUE(callers[0]->reply->has_value());
    EXPECT_EQ(*callers[1]->reply, DaemonReply(std::unexpected("Command timed out")));
    EXPECT_GE(callers[1]->answered - callers[1]->started, 200ms);
}

// A task left waiting when its runtime shuts down goes with it, as one waiting
// for a timer does, even when nothing but the task itself holds the bell (as
// the connection task holds the client and so its queue).
TEST(Bell, ATaskStillWaitingIsDroppedWithTheRuntime) {
    auto held = std::make_shared<int>(0);
    {
        asio::io_context io;
        auto bell = std::make_shared<Bell>(io.get_executor());
        asio::co_spawn(
            io,
            [](std::shared_ptr<Bell> bell, std::shared_ptr<int> held) -> asio::awaitable<void> {
                co_await bell->wait();
                ++*held;
            }(bell, held),
            asio::detached);
        io.poll();
        bell.reset();
        EXPECT_EQ(held.use_count(), 2);
    }
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(*held, 0);
}

// Whoever rings, the woken task goes on on its own runtime's thread: at once
// when the ring comes from that thread, posted to it from any other.
TEST(Bell, TheWokenTaskGoesOnOnItsOwnRuntime) {
    asio::io_context io;
    auto keep_running = asio::make_work_guard(io);
    Bell bell(io.get_executor());
    std::promise<std::thread::id> resumed_on;
    asio::co_spawn(
        io,
        [](Bell& bell, std::promise<std::thread::id>& resumed_on) -> asio::awaitable<void> {
            co_await bell.wait();
            resumed_on.set_value(std::this_thread::get_id());
        }(bell, resumed_on),
        asio::detached);
    std::promise<std::thread::id> runtime_thread;
    std::promise<void> waiting;
    asio::post(io, [&] {
        runtime_thread.set_value(std::this_thread::get_id());
        waiting.set_value();
    });
    std::thread runtime([&] { io.run(); });
    waiting.get_future().wait();

    bell.ring(); // from outside the runtime
    EXPECT_EQ(resumed_on.get_future().get(), runtime_thread.get_future().get());
    keep_running.reset();
    runtime.join();
}

// On the runtime's own thread, ring() lets the ringer go on first and the woken
// task run after it; ring_here() runs the woken task before it returns.
TEST(Bell, OnTheRuntimeTheWokenTaskRunsAfterTheRingerOrAtOnce) {
    const struct {
        const char* name;
        void (Bell::*ring)();
        bool run_before_return;
    } cases[] = {
        {"ring", &Bell::ring, false},
        {"ring_here", &Bell::ring_here, true},
    };
    for (const auto& c : cases) {
        asio::io_context io;
        Bell bell(io.get_executor());
        bool woken = false;
        asio::co_spawn(
            io,
            [](Bell& bell, bool& woken) -> asio::awaitable<void> {
                co_await bell.wait();
                woken = true;
            }(bell, woken),
            asio::detached);
        io.poll();
        std::optional<bool> seen_on_return;
        asio::post(io, [&] {
            (bell.*c.ring)();
            seen_on_return = woken;
        });
        io.poll();
        EXPECT_EQ(seen_on_return, std::optional<bool>(c.run_before_return)) << c.name;
        EXPECT_TRUE(woken) << c.name;
    }
}

} // namespace
} // namespace zuvo::shell

#include "shell/src/vpn_client/command_queue.hpp"

#include <utility>
#include <vector>

namespace zuvo::shell {

CommandQueue::CommandQueue(boost::asio::any_io_executor executor, std::size_t capacity)
    : executor_(executor), capacity_(capacity), receiver_(std::move(executor)) {}

boost::asio::awaitable<bool> CommandQueue::send(QueuedCommand command) {
    std::shared_ptr<WaitingSender> waiting;
    {
        std::unique_lock lock(mutex_);
        if (closed_) {
            co_return false;
        }
        // Nobody waits for room while there is room.
        if (elements_.size() < capacity_) {
            const bool was_empty = elements_.empty();
            elements_.push_back(std::move(command));
            lock.unlock();
            // A receiver that finds elements never waits, so only the first one
            // rings. An idle connection task sends the command before its
            // caller goes on to wait for the reply.
            if (was_empty) {
                receiver_.ring_here();
            }
            co_return true;
        }
        waiting = std::make_shared<WaitingSender>(std::move(command), executor_);
        waiting_.push_back(waiting);
    }
    co_await waiting->room.wait();
    std::lock_guard lock(mutex_);
    co_return waiting->queued;
}

std::optional<QueuedCommand> CommandQueue::try_receive() {
    std::shared_ptr<WaitingSender> admitted;
    std::optional<QueuedCommand> front;
    {
        std::lock_guard lock(mutex_);
        if (elements_.empty()) {
            return std::nullopt;
        }
        front.emplace(std::move(elements_.front()));
        elements_.pop_front();
        if (!waiting_.empty()) {
            admitted = std::move(waiting_.front());
            waiting_.pop_front();
            elements_.push_back(std::move(admitted->command));
            admitted->queued = true;
        }
    }
    if (admitted) {
        admitted->room.ring();
    }
    return front;
}

bool CommandQueue::empty() {
    std::lock_guard lock(mutex_);
    return elements_.empty();
}

boost::asio::awaitable<void> CommandQueue::wait() {
    return receiver_.wait();
}

void CommandQueue::close() {
    std::deque<QueuedCommand> dropped;
    std::deque<std::shared_ptr<WaitingSender>> refused;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(elements_);
        refused.swap(waiting_);
    }
    // Outside the lock: a closed reply slot or a ring may resume its task here.
    dropped.clear();
    for (const auto& sender : refused) {
        sender->room.ring();
    }
}

} // namespace zuvo::shell

#pragma once

// The bounded queue between the callers of send_command and the connection
// task: first in, first out, with a fixed number of places. A caller facing a
// full queue waits for room without a time limit and is let in, in its turn,
// as soon as a place frees. The connection task, its one receiver, waits for an
// element or a wake-up without ever cancelling a wait, so a wait given way to a
// heartbeat tick neither loses an element nor keeps a caller out.

#include "shell/src/vpn_client/bell.hpp"
#include "shell/src/vpn_client/reply_slot.hpp"
#include "zuvo-transport/src/client/messages.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace zuvo::shell {

struct QueuedCommand {
    transport::DaemonCommand command;
    ReplySender reply;
};

class CommandQueue {
  public:
    CommandQueue(boost::asio::any_io_executor executor, std::size_t capacity);

    // Queues `command`, first waiting for room while the queue is full. False,
    // with nothing queued, once the receiving end is gone.
    boost::asio::awaitable<bool> send(QueuedCommand command);

    // The receiving end. The oldest element, if any; its place goes to the
    // first caller waiting for room.
    std::optional<QueuedCommand> try_receive();
    bool empty();
    // Returns after an element arrived in the empty queue or wake() was called,
    // at once when either happened since the last wait.
    boost::asio::awaitable<void> wait();
    void wake() { receiver_.ring(); }
    // The receiving end is gone: callers waiting for room and later senders
    // get false, and the queued elements are dropped, which closes their reply
    // slots.
    void close();

  private:
    struct WaitingSender {
        WaitingSender(QueuedCommand command, boost::asio::any_io_executor executor)
            : command(std::move(command)), room(std::move(executor)) {}
        QueuedCommand command;
        Bell room;
        bool queued = false;
    };

    boost::asio::any_io_executor executor_;
    const std::size_t capacity_;
    std::mutex mutex_;
    std::deque<QueuedCommand> elements_;
    // Only while the queue is full: a freed place is handed to the first.
    std::deque<std::shared_ptr<WaitingSender>> waiting_;
    bool closed_ = false;
    Bell receiver_;
};

} // namespace zuvo::shell

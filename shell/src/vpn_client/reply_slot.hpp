#pragma once

// The one-shot reply slot of a queued command: the connection task puts the
// outcome in once through a ReplySender, and the caller waits for it under its
// own time limit. Whatever comes first (the reply, the sender going without
// one, the time limit) decides; the rest goes nowhere.

#include "zuvo-transport/src/client/messages.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <chrono>
#include <expected>
#include <memory>
#include <string>

namespace zuvo::shell {

// What a command receives: the daemon's answer (refusals included) or an error
// text of the client.
using DaemonReply = std::expected<transport::DaemonResponse, std::string>;

class ReplySlot : public std::enable_shared_from_this<ReplySlot> {
  public:
    explicit ReplySlot(boost::asio::any_io_executor executor) : channel_(std::move(executor), 1) {}

    // The reply; "Response channel closed" when the sender went without one;
    // "Command timed out" once `bound` has passed since this call.
    boost::asio::awaitable<DaemonReply> receive(std::chrono::steady_clock::duration bound);

  private:
    friend class ReplySender;

    // The time limit takes part as one more sender rather than by cancelling
    // the wait, which Boost 1.81's channel does not survive.
    using Channel =
        boost::asio::experimental::concurrent_channel<void(boost::system::error_code, DaemonReply)>;
    Channel channel_;
};

// The connection task's end of a reply slot. Dropping it without a reply
// closes the slot, which the caller reads as "Response channel closed".
class ReplySender {
  public:
    ReplySender() = default;
    explicit ReplySender(std::shared_ptr<ReplySlot> slot) : slot_(std::move(slot)) {}
    ReplySender(ReplySender&&) = default;
    ReplySender& operator=(ReplySender&& other) noexcept;
    ~ReplySender();

    // Hands over the reply; ignored when the caller has gone.
    void send(DaemonReply reply);

  private:
    std::shared_ptr<ReplySlot> slot_;
};

} // namespace zuvo::shell

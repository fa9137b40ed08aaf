#pragma once

// The one-shot reply slot of a queued command: the connection task puts the
// outcome in once through a ReplySender, and the caller waits for it under its
// own time limit. Whatever comes first (the reply, the sender going without
// one, the time limit) decides; the rest goes nowhere.

#include "shell/src/vpn_client/bell.hpp"
#include "shell/src/vpn_client/reply_timeouts.hpp"
#include "zuvo-transport/src/client/messages.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zuvo::shell {

// What a command receives: the daemon's answer (refusals included) or an error
// text of the client.
using DaemonReply = std::expected<transport::DaemonResponse, std::string>;

class ReplySlot : public std::enable_shared_from_this<ReplySlot> {
  public:
    explicit ReplySlot(const boost::asio::any_io_executor& executor) : bell_(executor) {}

    // The reply; "Response channel closed" when the sender went without one;
    // "Command timed out" once the bound of `timeouts` has passed since this
    // call. One caller receives, once.
    boost::asio::awaitable<DaemonReply> receive(ReplyTimeouts& timeouts);

    // The bound has passed: "Command timed out", unless an outcome came first.
    void time_out();

  private:
    friend class ReplySender;

    // The first outcome stays.
    void settle(DaemonReply outcome);

    std::mutex mutex_;
    std::optional<DaemonReply> outcome_;
    Bell bell_;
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

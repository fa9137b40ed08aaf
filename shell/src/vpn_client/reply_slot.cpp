#include "shell/src/vpn_client/reply_slot.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace zuvo::shell {

boost::asio::awaitable<DaemonReply> ReplySlot::receive(std::chrono::steady_clock::duration bound) {
    boost::asio::steady_timer deadline(co_await boost::asio::this_coro::executor, bound);
    deadline.async_wait([slot = shared_from_this()](const boost::system::error_code& error) {
        if (!error) {
            (void)slot->channel_.try_send(boost::system::error_code{},
                                          std::unexpected("Command timed out"));
        }
    });
    auto [closed, reply] =
        co_await channel_.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
    if (closed) {
        co_return std::unexpected("Response channel closed");
    }
    co_return std::move(reply);
}

ReplySender& ReplySender::operator=(ReplySender&& other) noexcept {
    if (this != &other) {
        if (slot_) {
            slot_->channel_.close();
        }
        slot_ = std::move(other.slot_);
    }
    return *this;
}

ReplySender::~ReplySender() {
    if (slot_) {
        slot_->channel_.close();
    }
}

void ReplySender::send(DaemonReply reply) {
    if (const auto slot = std::exchange(slot_, nullptr)) {
        (void)slot->channel_.try_send(boost::system::error_code{}, std::move(reply));
    }
}

} // namespace zuvo::shell

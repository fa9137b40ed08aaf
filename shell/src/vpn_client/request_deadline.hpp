#pragma once

// The time limit of the request in flight on one connection. One timer serves
// every request of the connection: it is set when a request starts and no
// earlier setting stands, and when it fires it abandons the link if the
// request then in flight has run past its limit, or is set again for that
// request's limit. A request that ends in time cancels nothing, so requests
// served back to back cost no timer work.

#include "zuvo-transport/src/client/transport_client.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <memory>

namespace zuvo::shell {

class RequestDeadline {
  public:
    using Clock = std::chrono::steady_clock;

    RequestDeadline(boost::asio::any_io_executor executor, transport::TransportClient& link);
    RequestDeadline(const RequestDeadline&) = delete;
    RequestDeadline& operator=(const RequestDeadline&) = delete;
    ~RequestDeadline();

    // The next request may take `bound`.
    void start(Clock::duration bound);
    // The request ended; true when its limit ran out first (the link is then
    // abandoned, and its outcome is not to be trusted).
    bool finish();

  private:
    struct State;
    // Both run with the state's lock held.
    static void set(const std::shared_ptr<State>& state, Clock::time_point at);
    static void fired(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

} // namespace zuvo::shell

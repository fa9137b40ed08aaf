// The streamed requests of one HTTP plugin, by the page's request id.
#pragma once

#include "common/http/response.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace appshell {

// One request from fetch_send until its body ended or it was cancelled. Every member but the
// strand is touched only on that strand: sending, each body read and a cancel run there one at
// a time.
struct OpenRequest {
    explicit OpenRequest(const boost::asio::any_io_executor& executor);

    boost::asio::strand<boost::asio::any_io_executor> strand;
    // Rings at the request's deadline, or at once when it is cancelled; every wait of the
    // request races it.
    boost::asio::steady_timer alarm;
    bool cancelled = false;
    bool reading = false;
    std::optional<zuvo::http::Response> response{};
};

class OpenRequests {
  public:
    // A bound on requests left open by a page that never reads or cancels them.
    static constexpr std::size_t capacity = 64;

    // A new entry under `rid`; fails when the id is taken or the table is full.
    std::expected<std::shared_ptr<OpenRequest>, std::string>
    open(std::uint64_t rid, const boost::asio::any_io_executor& executor);
    std::shared_ptr<OpenRequest> find(std::uint64_t rid) const;
    // Forgets the entry (when it is still the one given) and hands it back.
    std::shared_ptr<OpenRequest> close(std::uint64_t rid);
    void close(std::uint64_t rid, const std::shared_ptr<OpenRequest>& entry);

  private:
    mutable std::mutex mutex_;
    std::map<std::uint64_t, std::shared_ptr<OpenRequest>> entries_;
};

} // namespace appshell
